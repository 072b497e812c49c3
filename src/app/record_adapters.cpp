/*
 * Registers binary adapters with the store for the app settings, activity records, login history
 * entries, the login history and three enumerations. Each record adapter writes a field count and
 * then numbered fields. On read, it takes the fields it finds by number, so fields absent from the
 * file keep their defaults, while required ones go through require/requireText. Enumerations and
 * entries nested inside records are written as record values, and their own adapters are
 * registered in the same call. Date-times are stored as milliseconds since the epoch and always
 * read back as UTC.
 */
#include "app/record_adapters.h"

#include "boxstore/binary_reader.h"
#include "boxstore/binary_writer.h"
#include "boxstore/box_store.h"
#include "boxstore/box_store_error.h"
#include "boxstore/record_fields.h"
#include "boxstore/type_adapter.h"
#include "features/auth_ui/domain/entities/login_history.h"
#include "features/logs/domain/entities/activity_record.h"
#include "features/settings/domain/entities/app_settings.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <string>
#include <string_view>

namespace tavo {

namespace {
using boxstore::BinaryReader;
using boxstore::BinaryWriter;
using boxstore::RecordFields;
using boxstore::TypeAdapter;
using boxstore::Value;

// Converts through toStdString, which yields UTF-8 bytes, the encoding toQString decodes on the
// way back.
Value textValue(const QString& text) {
    return Value::text(text.toStdString());
}

// The size is passed explicitly because a string_view need not end in a terminating null.
QString toQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The app keeps its date-times as UTC instants and converts them to local time only where it
// shows them: a local QDateTime costs a time-zone lookup per value (glibc checks /etc/localtime
// each time), which at open would be paid for every stored record. The file has always marked
// the app's date-times as local (UTC byte 0) and keeps doing so; the milliseconds since the
// epoch are the same instant either way, so the byte does not change what is read.
Value dateTimeValue(const QDateTime& time) {
    // An invalid QDateTime has no instant to store, so writing one throws rather than writing a
    // placeholder.
    if (!time.isValid())
        throw boxstore::BoxStoreError("Cannot write an invalid date-time.");
    return Value::dateTime({time.toMSecsSinceEpoch(), false});
}

QDateTime toQDateTime(const Value& value) {
    // The UTC byte is ignored here. Whatever it says, the milliseconds are turned into a UTC
    // QDateTime.
    return QDateTime::fromMSecsSinceEpoch(value.asDateTime().millisecondsSinceEpoch, Qt::UTC);
}

// Enumerations are one byte, their position; a byte this build does not know reads as `fallback`.
template <class Enum, int memberCount>
class EnumAdapter : public TypeAdapter<Enum> {
public:
    EnumAdapter(int typeId, Enum fallback) : TypeAdapter<Enum>(typeId), fallback_(fallback) {}

    // With memberCount 3, bytes 0, 1 and 2 map to the first three enumerators, and any higher
    // byte, such as 7, reads as the fallback.
    Enum read(BinaryReader& reader) const override {
        const int byte = reader.readByte();
        return byte < memberCount ? static_cast<Enum>(byte) : fallback_;
    }
    void write(BinaryWriter& writer, const Enum& member) const override {
        // Writes the enumerator's position, so reordering an enumeration changes what stored bytes
        // mean.
        writer.writeByte(static_cast<std::uint8_t>(member));
    }

private:
    Enum fallback_;
};

class AppSettingsAdapter : public TypeAdapter<AppSettings> {
public:
    AppSettingsAdapter() : TypeAdapter(recordTypeId::appSettings) {}

    // The read is field by field, so a stored record missing, for example, field 5 keeps
    // ignoredVersion at its default instead of failing.
    AppSettings read(BinaryReader& reader) const override {
        const RecordFields fields = RecordFields::read(reader);
        AppSettings settings; // the defaults of every missing field
        if (const Value* theme = fields.get(0))
            settings.theme = theme->asRecord<AppThemePreference>();
        if (const Value* dtls = fields.get(1))
            settings.dtlsEnabled = dtls->asBool();
        if (const Value* closeAction = fields.get(2))
            settings.closeAction = closeAction->asRecord<CloseActionPreference>();
        if (const Value* autoStart = fields.get(3))
            settings.autoStartOnBoot = autoStart->asBool();
        if (const Value* accepted = fields.get(4))
            settings.userAgreementAccepted = accepted->asBool();
        if (const auto ignored = fields.text(5))
            settings.ignoredVersion = toQString(*ignored);
        return settings;
    }

    void write(BinaryWriter& writer, const AppSettings& settings) const override {
        // Always declares six fields. The numbers 0 to 5 must match the ones read() looks up.
        writer.writeFieldCount(6);
        writer.writeField(0, Value::record(settings.theme));
        writer.writeField(1, Value::boolean(settings.dtlsEnabled));
        writer.writeField(2, Value::record(settings.closeAction));
        writer.writeField(3, Value::boolean(settings.autoStartOnBoot));
        writer.writeField(4, Value::boolean(settings.userAgreementAccepted));
        // A settings object with no ignored version writes an empty Value, which read() then
        // leaves unset.
        writer.writeField(5, settings.ignoredVersion ? textValue(*settings.ignoredVersion) : Value());
    }
};

class ActivityRecordAdapter : public TypeAdapter<ActivityRecord> {
public:
    ActivityRecordAdapter() : TypeAdapter(recordTypeId::activityRecord) {}

    // The id, message and timestamp (fields 0 to 2) are required. The type (field 3) is optional
    // and otherwise keeps ActivityRecord's default.
    ActivityRecord read(BinaryReader& reader) const override {
        const RecordFields fields = RecordFields::read(reader);
        ActivityRecord record;
        record.id = toQString(fields.requireText(0, "ActivityRecord"));
        record.message = toQString(fields.requireText(1, "ActivityRecord"));
        record.timestamp = toQDateTime(fields.require(2, "ActivityRecord"));
        if (const Value* type = fields.get(3))
            record.type = type->asRecord<ActivityType>();
        return record;
    }

    void write(BinaryWriter& writer, const ActivityRecord& record) const override {
        writer.writeFieldCount(4);
        writer.writeField(0, textValue(record.id));
        writer.writeField(1, textValue(record.message));
        writer.writeField(2, dateTimeValue(record.timestamp));
        writer.writeField(3, Value::record(record.type));
    }
};

class LoginHistoryEntryAdapter : public TypeAdapter<LoginHistoryEntry> {
public:
    LoginHistoryEntryAdapter() : TypeAdapter(recordTypeId::loginHistoryEntry) {}

    // Both the identifier and the last-used time are required; neither has a default.
    LoginHistoryEntry read(BinaryReader& reader) const override {
        const RecordFields fields = RecordFields::read(reader);
        return LoginHistoryEntry{toQString(fields.requireText(0, "LoginHistoryEntry")),
                                 toQDateTime(fields.require(1, "LoginHistoryEntry"))};
    }

    void write(BinaryWriter& writer, const LoginHistoryEntry& entry) const override {
        writer.writeFieldCount(2);
        writer.writeField(0, textValue(entry.identifier));
        writer.writeField(1, dateTimeValue(entry.lastUsedAt));
    }
};

class LoginHistoryAdapter : public TypeAdapter<LoginHistory> {
public:
    LoginHistoryAdapter() : TypeAdapter(recordTypeId::loginHistory) {}

    // A missing field 0 gives an empty history. Otherwise each list element is decoded as a
    // LoginHistoryEntry record, in stored order.
    LoginHistory read(BinaryReader& reader) const override {
        const RecordFields fields = RecordFields::read(reader);
        LoginHistory history;
        if (const Value* entries = fields.get(0)) {
            for (const Value& entry : entries->asList())
                history.entries.append(entry.asRecord<LoginHistoryEntry>());
        }
        return history;
    }

    void write(BinaryWriter& writer, const LoginHistory& history) const override {
        Value::List entries;
        // Sized up front because the list takes exactly one value per entry.
        entries.reserve(static_cast<std::size_t>(history.entries.size()));
        for (const LoginHistoryEntry& entry : history.entries)
            entries.push_back(Value::record(entry));
        writer.writeFieldCount(1);
        writer.writeField(0, Value::list(std::move(entries)));
    }
};
} // namespace

// The counts 3, 3 and 4 bound which stored bytes map to enumerators. Unknown bytes read as the
// system theme, minimise-to-tray and info respectively.
void registerRecordAdapters(boxstore::BoxStore& store) {
    store.registerAdapter(std::make_unique<EnumAdapter<AppThemePreference, 3>>(recordTypeId::appThemePreference,
                                                                               AppThemePreference::system));
    store.registerAdapter(std::make_unique<EnumAdapter<CloseActionPreference, 3>>(
        recordTypeId::closeActionPreference, CloseActionPreference::minimizeToTray));
    store.registerAdapter(std::make_unique<AppSettingsAdapter>());
    store.registerAdapter(std::make_unique<ActivityRecordAdapter>());
    store.registerAdapter(
        std::make_unique<EnumAdapter<ActivityType, 4>>(recordTypeId::activityType, ActivityType::info));
    store.registerAdapter(std::make_unique<LoginHistoryEntryAdapter>());
    store.registerAdapter(std::make_unique<LoginHistoryAdapter>());
}

} // namespace tavo
