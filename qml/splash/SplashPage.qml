import QtQuick

// The first screen: the splash artwork over the whole window while start-up finishes.
Image {
    property string title

    source: "qrc:/assets/images/splash_desktop.jpg"
    fillMode: Image.PreserveAspectCrop
    asynchronous: false
    Accessible.role: Accessible.Graphic
    Accessible.name: title
}
