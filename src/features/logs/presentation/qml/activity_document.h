#pragma once

#include "activity_list_model.h"

#include <QColor>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class QTextCursor;
class QTextDocument;

namespace tavo {

// The logs screen's rows as one text document, so that a single read-only text area shows them
// and the user selects and copies across entries. It follows the row model's changes in place
// (rows inserted at the top, trimmed at the bottom, recoloured): the document is never rebuilt
// for a new entry, so a selection and the view's place survive it.
//
// Each row is three paragraphs: "时间" and the time, "事件" (in the kind's colour) and the message,
// and a thin divider (none after the last row).
class ActivityDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavo::ActivityListModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QColor labelColor MEMBER labelColor_ WRITE setLabelColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor dividerColor MEMBER dividerColor_ WRITE setDividerColor NOTIFY colorsChanged)
public:
    static constexpr int paragraphsPerRow = 3;

    explicit ActivityDocument(QObject* parent = nullptr);

    ActivityListModel* model() const { return model_; }
    void setModel(ActivityListModel* model);
    QQuickTextDocument* document() const { return quickDocument_; }
    void setDocument(QQuickTextDocument* document);
    void setLabelColor(const QColor& color);
    void setDividerColor(const QColor& color);

    // The text position where `row` begins (the end of the text past the last row).
    Q_INVOKABLE int rowPosition(int row) const;
    // The document as plain text (tests; the text area copies its selection itself).
    QString plainText() const;

    // For tests without a text area: the document the rows are written into.
    void setTextDocument(QTextDocument* document);

Q_SIGNALS:
    void modelChanged();
    void documentChanged();
    void colorsChanged();
    // `count` rows were put above the ones shown before (a view that stays put moves by them).
    void rowsInsertedAtTop(int count);

private:
    void rebuild();
    void insertRows(int first, int last);
    void removeRows(int first, int last);
    void rewriteRows(int first, int last);
    void writeTime(QTextCursor& cursor, int row) const;
    void writeEvent(QTextCursor& cursor, int row) const;
    // The last row has no divider below it; the others from `fromRow` on get one.
    void placeDividers(int fromRow);
    int lastTwoRows() const;

    QPointer<ActivityListModel> model_;
    QPointer<QQuickTextDocument> quickDocument_;
    QPointer<QTextDocument> text_;
    QList<QMetaObject::Connection> connections_;
    QColor labelColor_ = QColor(0xFF8A8E9B);
    QColor dividerColor_ = QColor(0xFFDEDFE5);
};

} // namespace tavo
