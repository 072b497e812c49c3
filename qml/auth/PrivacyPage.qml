import QtQuick
import Tavo.Shell

// "/auth/privacy": the privacy policy.
AgreementPage {
    document: "privacy"
    notifier: app.privacyAgreement
}
