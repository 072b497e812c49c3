import QtQuick
import Tavo.Shell

// Not built yet: the page's title.
PagePlaceholder {
    required property MyApp app

    theme: app.theme
    title: "网络"
}
