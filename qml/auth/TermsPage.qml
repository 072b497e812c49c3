import QtQuick
import Tavo.Shell

// "/auth/terms": the user licence agreement.
AgreementPage {
    document: "terms"
    notifier: app.userAgreement
}
