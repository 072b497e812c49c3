#pragma once

#include <QList>
#include <QObject>
#include <QVariantMap>

namespace tavo::test {

// Records the PropertiesChanged signals of com.tavo.Client1, as a panel widget would follow them.
class PropertiesWatcher : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;

public Q_SLOTS:
    void changed(const QString& interface, const QVariantMap& properties, const QStringList&) {
        if (interface == QLatin1String("com.tavo.Client1"))
            changes << properties;
    }
};

} // namespace tavo::test
