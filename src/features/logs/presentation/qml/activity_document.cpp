/*
 * Mirrors ActivityListModel into a QTextDocument with three paragraphs per row. Row r starts at
 * block r * paragraphsPerRow, and its divider is block r * paragraphsPerRow + 2. The model's
 * insert, remove and data-change signals become in-place edits of exactly those blocks. A reset, a
 * new model, a new document or a new label colour rebuilds the whole text. After each structural
 * edit, placeDividers reformats the last rows, because only the final row has no visible divider.
 * All block arithmetic assumes the document holds nothing but these rows.
 */
#include "activity_document.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace tavo {
namespace {

// The entry's layout (the text area leaves 24 on both sides): the labels in a column 46 wide (a
// tab stop), wrapped message lines under the message, 10 above and below, 6 between the lines.
constexpr qreal labelColumn = 46;

// Builds a hanging indent. The left margin of 46 with a text indent of -46 pulls the first line
// back to 0 for the label. The tab stop at 46 aligns the text after the label, and every later
// wrapped line starts at 46.
QTextBlockFormat lineFormat(qreal top, qreal bottom) {
    QTextBlockFormat format;
    format.setLeftMargin(labelColumn);
    format.setTextIndent(-labelColumn);
    format.setTopMargin(top);
    format.setBottomMargin(bottom);
    format.setTabPositions({QTextOption::Tab(labelColumn, QTextOption::LeftTab)});
    return format;
}

QTextBlockFormat timeFormat() { return lineFormat(10, 0); }
QTextBlockFormat eventFormat() { return lineFormat(6, 10); }

// The divider is an empty paragraph of fixed height 1. It gets a full-width ruler and colours only
// when the colour is valid, so the last row, passed an invalid QColor, stays blank.
QTextBlockFormat dividerFormat(const QColor& color) {
    QTextBlockFormat format;
    format.setLineHeight(1, QTextBlockFormat::FixedHeight);
    if (color.isValid()) {
        format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
        format.setForeground(color);
        format.setBackground(color);
    }
    return format;
}

QTextCharFormat colored(const QColor& color) {
    QTextCharFormat format;
    format.setForeground(color);
    return format;
}

} // namespace

ActivityDocument::ActivityDocument(QObject* parent) : QObject(parent) {}

void ActivityDocument::setModel(ActivityListModel* model) {
    // Setting the same model again does nothing: there is no rebuild, and the current selection
    // survives.
    if (model_ == model)
        return;
    // The old model's connections go first. Otherwise its signals would keep editing this document
    // with row numbers of a model no longer shown.
    for (const QMetaObject::Connection& connection : std::as_const(connections_))
        disconnect(connection);
    connections_.clear();
    model_ = model;
    if (model_) {
        connections_ << connect(model_, &QAbstractItemModel::rowsInserted, this,
                                [this](const QModelIndex&, int first, int last) { insertRows(first, last); });
        connections_ << connect(model_, &QAbstractItemModel::rowsRemoved, this,
                                [this](const QModelIndex&, int first, int last) { removeRows(first, last); });
        connections_ << connect(model_, &QAbstractItemModel::dataChanged, this,
                                [this](const QModelIndex& from, const QModelIndex& to) {
                                    rewriteRows(from.row(), to.row());
                                });
        connections_ << connect(model_, &QAbstractItemModel::modelReset, this, &ActivityDocument::rebuild);
    }
    // Also runs when the model becomes null, which clears the text.
    rebuild();
    Q_EMIT modelChanged();
}

void ActivityDocument::setDocument(QQuickTextDocument* document) {
    if (quickDocument_ == document)
        return;
    quickDocument_ = document;
    // The rows are written into the QQuickTextDocument's own QTextDocument. A null document leaves
    // text_ null and makes every edit a no-op.
    setTextDocument(document ? document->textDocument() : nullptr);
    Q_EMIT documentChanged();
}

void ActivityDocument::setTextDocument(QTextDocument* document) {
    text_ = document;
    // Undo is turned off so the model-driven edits are not collected as undo steps.
    if (text_)
        text_->setUndoRedoEnabled(false);
    rebuild();
}

void ActivityDocument::setLabelColor(const QColor& color) {
    if (labelColor_ == color)
        return;
    labelColor_ = color;
    // The label colour is part of every time label's character format, so all rows are written
    // again.
    rebuild();
    Q_EMIT colorsChanged();
}

void ActivityDocument::setDividerColor(const QColor& color) {
    if (dividerColor_ == color)
        return;
    dividerColor_ = color;
    // Only the divider paragraphs' block formats change, so the text and any selection stay in
    // place.
    placeDividers(0);
    Q_EMIT colorsChanged();
}

// Only the last two rows can have changed their place as the last.
int ActivityDocument::lastTwoRows() const { return model_ ? model_->rowCount() - 2 : 0; }

int ActivityDocument::rowPosition(int row) const {
    if (!text_)
        return 0;
    // Past the last row the block is invalid. With 2 rows, row 2 asks for block 6 of blocks 0 to 5
    // and gets characterCount() - 1, which is the end of the text.
    const QTextBlock block = text_->findBlockByNumber(row * paragraphsPerRow);
    return block.isValid() ? block.position() : text_->characterCount() - 1;
}

QString ActivityDocument::plainText() const { return text_ ? text_->toPlainText() : QString(); }

void ActivityDocument::rebuild() {
    if (!text_)
        return;
    // clear() leaves one empty paragraph, which insertRows's empty-document branch reuses for the
    // first row's time.
    text_->clear();
    if (model_ && model_->rowCount() > 0)
        insertRows(0, model_->rowCount() - 1);
}

void ActivityDocument::writeTime(QTextCursor& cursor, int row) const {
    cursor.insertText(QStringLiteral("时间"), colored(labelColor_));
    // The empty char format stops the label's colour from carrying over into the time text.
    cursor.insertText(QStringLiteral("\t") + model_->data(model_->index(row), ActivityListModel::timeRole).toString(),
                      QTextCharFormat());
}

void ActivityDocument::writeEvent(QTextCursor& cursor, int row) const {
    const QModelIndex index = model_->index(row);
    cursor.insertText(QStringLiteral("事件"),
                      colored(model_->data(index, ActivityListModel::kindColorRole).value<QColor>()));
    // A line break inside the message stays inside its paragraph.
    QString message = model_->data(index, ActivityListModel::messageRole).toString();
    message.replace(QLatin1Char('\n'), QChar::LineSeparator);
    cursor.insertText(QStringLiteral("\t") + message, QTextCharFormat());
}

void ActivityDocument::insertRows(int first, int last) {
    if (!text_ || !model_)
        return;
    // The model has already grown when rowsInserted fires. For example, 5 rows now with rows 0 to
    // 1 inserted gives 3 rows before. A rebuild always has rowsBefore 0.
    const int rowsBefore = model_->rowCount() - (last - first + 1);
    QTextCursor cursor(text_);
    cursor.beginEditBlock();
    if (rowsBefore == 0) {
        // An empty document has one empty paragraph: the first row's time goes there.
        cursor.setBlockFormat(timeFormat());
        // Each row after the first opens its own time paragraph. n rows end as exactly 3n blocks,
        // the last one a divider.
        for (int row = first; row <= last; ++row) {
            if (row > first)
                cursor.insertBlock(timeFormat());
            writeTime(cursor, row);
            cursor.insertBlock(eventFormat());
            writeEvent(cursor, row);
            cursor.insertBlock(dividerFormat(dividerColor_));
        }
    } else if (first < rowsBefore) {
        // Before an existing row: each new paragraph splits off the rest of that row's time
        // paragraph, which ends up in a fresh time paragraph again.
        cursor.setPosition(text_->findBlockByNumber(first * paragraphsPerRow).position());
        // The cursor stays at the start of the old row's time text, so each new row pushes that
        // text three blocks further down.
        for (int row = first; row <= last; ++row) {
            writeTime(cursor, row);
            cursor.insertBlock(eventFormat());
            writeEvent(cursor, row);
            cursor.insertBlock(dividerFormat(dividerColor_));
            cursor.insertBlock(timeFormat());
        }
    } else {
        // After the last row, behind its divider.
        cursor.movePosition(QTextCursor::End);
        for (int row = first; row <= last; ++row) {
            // The cursor is at the end of the last divider, so the new time paragraph starts after
            // it.
            cursor.insertBlock(timeFormat());
            writeTime(cursor, row);
            cursor.insertBlock(eventFormat());
            writeEvent(cursor, row);
            cursor.insertBlock(dividerFormat(dividerColor_));
        }
    }
    cursor.endEditBlock();
    // New rows are all written with the visible divider. This call removes it from the new last
    // row and restores it on the row that was last before an append. With 4 rows, rows 2 and 3 are
    // reformatted.
    placeDividers(lastTwoRows());
    // Only an insertion above rows already shown is reported. A rebuild or the first fill is not.
    if (first == 0 && rowsBefore > 0)
        Q_EMIT rowsInsertedAtTop(last - first + 1);
}

void ActivityDocument::removeRows(int first, int last) {
    if (!text_ || !model_)
        return;
    // rowsRemoved fires after the model has shrunk. With no rows left the whole text is cleared,
    // which also means the tail branch below always has a row above it.
    if (model_->rowCount() == 0) {
        text_->clear();
        return;
    }
    QTextCursor cursor(text_);
    const QTextBlock firstBlock = text_->findBlockByNumber(first * paragraphsPerRow);
    // The document still holds the old rows, so these block numbers are the ones from before the
    // removal.
    const QTextBlock next = text_->findBlockByNumber((last + 1) * paragraphsPerRow);
    if (next.isValid()) {
        // Up to the next row's first paragraph, which keeps its place and format.
        cursor.setPosition(firstBlock.position());
        cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
    } else {
        // The last rows: from the end of the row above them to the end.
        const QTextBlock above = firstBlock.previous();
        // Starts just before the separator at the end of the divider of the row above. That
        // separator and every later block are removed, so the text ends with that divider.
        cursor.setPosition(above.position() + above.length() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    // The new last row loses its visible divider.
    placeDividers(lastTwoRows());
}

void ActivityDocument::rewriteRows(int first, int last) {
    if (!text_ || !model_)
        return;
    QTextCursor cursor(text_);
    cursor.beginEditBlock();
    for (int row = first; row <= last; ++row) {
        const QTextBlock time = text_->findBlockByNumber(row * paragraphsPerRow);
        cursor.setPosition(time.position());
        // length() - 1 leaves the paragraph separator out, so the replacement stays in the same
        // block and keeps its format.
        cursor.setPosition(time.position() + time.length() - 1, QTextCursor::KeepAnchor);
        writeTime(cursor, row);
        const QTextBlock event = time.next();
        cursor.setPosition(event.position());
        cursor.setPosition(event.position() + event.length() - 1, QTextCursor::KeepAnchor);
        writeEvent(cursor, row);
    }
    cursor.endEditBlock();
}

void ActivityDocument::placeDividers(int fromRow) {
    if (!text_ || !model_ || model_->rowCount() == 0)
        return;
    QTextCursor cursor(text_);
    const int rows = model_->rowCount();
    for (int row = std::max(0, fromRow); row < rows; ++row) {
        // The third paragraph of each row. lastTwoRows passes -1 when there is a single row, and
        // the max above clamps it to 0.
        const QTextBlock divider = text_->findBlockByNumber(row * paragraphsPerRow + 2);
        cursor.setPosition(divider.position());
        cursor.setBlockFormat(dividerFormat(row < rows - 1 ? dividerColor_ : QColor()));
    }
}

} // namespace tavo
