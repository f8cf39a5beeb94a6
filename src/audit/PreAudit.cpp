/*
 * Adds a read-only rule-suggestion column to an audit cost grid, but only when the rule table
 * answers on the lines' connection. start() must succeed before anything else acts; evaluate()
 * then opens the flags statement for a stay or visit id and groups the hits by item key. The grid
 * draws the column through cell(), which reads those hits per row for text, colour and tooltip.
 * Opening or closing the lines data set resets the checked state, so hits never outlive the lines
 * they were computed for. A key filter on the grid adds F4 and adjusts End and Enter around the
 * extra column.
 */
#include "audit/PreAudit.h"

#include "audit/PreAuditStatements.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QColor>
#include <QKeyEvent>

#include <algorithm>

const QString TPreAuditColumn::NotCheckedText = QStringLiteral("未检查");
const QString TPreAuditColumn::NoHintText = QStringLiteral("无提示");

namespace {

const QString ResultField = QStringLiteral("SHJG00");

} // namespace

// The kind is compared as trimmed text. Item 123 with kind "1" gives "123/1", and with kind 0 or 2
// it gives "123/0".
QString PreAuditItemKey(const QVariant &itemId, const QVariant &kind)
{
    const QString id = AuditNumberValue(itemId).toString();
    const bool charge = kind.toString().trimmed() == QStringLiteral("1");
    return id + (charge ? QStringLiteral("/1") : QStringLiteral("/0"));
}

TPreAuditColumn::TPreAuditColumn(TDBGridEh *grid, DataSet *lines, FlagsStatement flags,
                                 QObject *parent)
    : QObject(parent), m_grid(grid), m_lines(lines), m_flags(std::move(flags))
{
    setObjectName(QStringLiteral("PreAudit"));
    // new lines are not checked until the rules run over them
    const auto forget = [this] {
        m_checked = false;
        m_hits.clear();
        m_error.clear();
    };
    connect(m_lines, &DataSet::opened, this, forget);
    connect(m_lines, &DataSet::closed, this, forget);
}

bool TPreAuditColumn::start()
{
    // A second call is a no-op that reports success and adds no second column.
    if (m_enabled)
        return true;
    // A throwaway data set on the lines' connection only tests that the rule table can be opened;
    // its rows are not used.
    DataSet probe(m_lines->connectionAlias());
    try {
        probe.open(RuleTableStatement());
    } catch (const DbError &e) {
        // Only a lost connection propagates. Any other error is taken as a missing table and
        // leaves the feature off.
        if (e.isConnectionLost())
            throw;
        return false;
    }
    m_enabled = true;
    // last, so that Enter still goes from the result to the deducted amount
    m_column = m_grid->addColumn(QStringLiteral("GZTS00"), QStringLiteral("规则提示"), 140);
    // The grid asks cell() for every role of this column.
    m_grid->changeColumn(m_column, [this](GridColumn &c) {
        c.readOnly = true;
        c.cells = [this](int row, int role) { return cell(row, role); };
    });
    m_grid->installEventFilter(this);
    return true;
}

void TPreAuditColumn::evaluate(const QVariant &id)
{
    // State is cleared first, so every early return below leaves all lines 未检查.
    m_checked = false;
    m_hits.clear();
    m_error.clear();
    if (!m_enabled || !m_lines->isOpen())
        return;
    DataSet flags(m_lines->connectionAlias());
    try {
        // A lost connection propagates. Other errors keep the message for the tooltip, and the
        // viewport is repainted to show it.
        flags.open(m_flags(id));
    } catch (const DbError &e) {
        if (e.isConnectionLost())
            throw;
        m_error = e.text();
        m_grid->viewport()->update();
        return;
    }
    // Several rules catching one item append to the same key's list.
    for (flags.first(); !flags.eof(); flags.next()) {
        m_hits[PreAuditItemKey(flags.value(QStringLiteral("XMBH00")),
                               flags.value(QStringLiteral("XMBZ00")))]
            << PreAuditHit{flags.value(QStringLiteral("GZID00")),
                           flags.text(QStringLiteral("GZMC00")).trimmed(),
                           flags.text(QStringLiteral("SHJGYY")).trimmed()};
    }
    m_checked = true;
    // the column as wide as its longest suggestion, so that none is cut
    int width = m_grid->columnWidth(m_column);
    for (const QList<PreAuditHit> &hits : std::as_const(m_hits)) {
        QStringList reasons;
        for (const PreAuditHit &h : hits)
            reasons << h.reason;
        width = std::max(
            width,
            m_grid->fontMetrics().horizontalAdvance(reasons.join(QStringLiteral("；"))) + 16);
    }
    m_grid->setColumnWidth(m_column, std::min(width, 400));
    m_grid->viewport()->update();
}

QString TPreAuditColumn::keyAt(int row) const
{
    const int item = m_lines->fieldIndex(QStringLiteral("XMBH00"));
    const int kind = m_lines->fieldIndex(QStringLiteral("XMBZ00"));
    // When either field is missing the key is empty, which no hit carries, so the row shows no
    // hint.
    if (item < 0 || kind < 0)
        return QString();
    return PreAuditItemKey(m_lines->valueAt(row, item), m_lines->valueAt(row, kind));
}

QList<PreAuditHit> TPreAuditColumn::hitsAt(int row) const
{
    if (!m_checked)
        return {};
    return m_hits.value(keyAt(row));
}

QString TPreAuditColumn::textAt(int row) const
{
    if (!m_checked)
        return NotCheckedText;
    const QList<PreAuditHit> hits = hitsAt(row);
    if (hits.isEmpty())
        return NoHintText;
    // Repeated reasons from different rules are shown once, in the order first met.
    QStringList reasons;
    for (const PreAuditHit &h : hits) {
        if (!reasons.contains(h.reason))
            reasons << h.reason;
    }
    return reasons.join(QStringLiteral("；"));
}

QVariant TPreAuditColumn::cell(int row, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return textAt(row);
    // An empty edit value gives the grid nothing to edit in this column.
    case Qt::EditRole:
        return QVariant();
    case Qt::ForegroundRole:
        if (!m_checked)
            return QColor(Qt::darkGray);
        return hitsAt(row).isEmpty() ? QVariant() : QVariant(QColor(Qt::red));
    case Qt::ToolTipRole: {
        // Before a check, the tooltip tells apart not yet run from failed, using the kept message.
        if (!m_checked)
            return m_error.isEmpty() ? QStringLiteral("审核规则尚未检查此项")
                                     : QStringLiteral("审核规则未能检查：") + m_error;
        QStringList lines;
        for (const PreAuditHit &h : hitsAt(row))
            lines << h.ruleName + QStringLiteral("：") + h.reason;
        if (lines.isEmpty())
            return QVariant();
        lines << QStringLiteral("按 F4 采用建议");
        return lines.join(u'\n');
    }
    default:
        return QVariant();
    }
}

bool TPreAuditColumn::acceptCurrent()
{
    // A negative current position means there is no current line.
    if (!m_enabled || !m_lines->isOpen() || m_lines->isEmpty() || m_lines->currentPosition() < 0)
        return false;
    const QList<PreAuditHit> hits = hitsAt(m_lines->currentRow());
    if (hits.isEmpty())
        return false;
    // The first rule's reason is written into SHJG00 of the data set; nothing is saved here.
    m_lines->setValue(ResultField, hits.first().reason);
    return true;
}

bool TPreAuditColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_grid || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is masked off so keypad keys act like their main-keyboard counterparts.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // F4 is consumed even when nothing was taken, with a beep instead.
    if (key->key() == Qt::Key_F4 && mods == Qt::NoModifier) {
        if (!acceptCurrent())
            QApplication::beep();
        return true;
    }
    // End still goes to the deducted amount, the last column an auditor types in
    if (key->key() == Qt::Key_End && mods == Qt::NoModifier && m_column > 0 &&
        m_column == m_grid->columnCount() - 1) {
        // End only moves when the suggestion column is last; it then stops one column before it.
        m_grid->setCurrentColumnIndex(m_column - 1);
        return true;
    }
    // Enter on the column before the suggestions goes on to the next line, as it does
    // without them: the suggestions are read, never entered
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier &&
        m_column > 0 && m_grid->currentColumnIndex() == m_column - 1) {
        // Two Tab presses move past the suggestion column, so Enter lands where it would without
        // it.
        for (int i = 0; i < 2; ++i) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(m_grid, &tab);
        }
        return true;
    }
    // Any other key reaches the grid unchanged.
    return false;
}
