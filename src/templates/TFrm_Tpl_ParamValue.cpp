/*
 * Asks the operator for a template's SQL parameters in a modal dialog and writes the answers back
 * into the parameter list. The constructor builds one control per parameter that is not a template
 * variable, choosing its kind from `editKind`, and lays the controls out in columns on a panel.
 * `m_controls` stays index-aligned with the parameter list, holding nullptr for template variables
 * and unknown kinds, and `readValues` relies on that alignment. `AskTemplateParameters` is the
 * entry point: it picks the initial date, runs the dialog, then reads the values and the optional
 * alternative SQL.
 */
#include "templates/TFrm_Tpl_ParamValue.h"

#include "app/AppError.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/DataSet.h"
#include "db/Parameters.h"
#include "widgets/ExpandComboBox.h"
#include "widgets/InputEditBDE.h"

#include <QDateEdit>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

const QString ComboCaption = QStringLiteral("下拉框编辑");

// Used whenever a list or lookup statement fails to open; the control is still created, only empty
// or unconfigured.
void invalidStatement(const QString &sql)
{
    ShowCaptionMessage(ComboCaption, QStringLiteral("无效的SQL语句：") + sql, MessageKind::Warning);
}

} // namespace

// Opens `sql` once just to learn its columns; on AppError it returns false before touching the
// edit's options. The table is the first token after "from" and the filter is everything after
// "where", trimmed, so "select mc,bm from ks_dm where zf=0" gives TableName "ks_dm" and FilterStr
// "zf=0". With no "from" or "where" match, the captured text is empty.
bool SetUpStatementLookup(TInputEditBDE *edit, const QString &sql)
{
    DataSet probe;
    try {
        probe.open(Statement(sql));
    } catch (const AppError &) {
        return false;
    }
    static const QRegularExpression from(QStringLiteral(R"(\bfrom\s+([^\s,]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression where(QStringLiteral(R"(\bwhere\b(.*)$)"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    TQueryOption &o = edit->QueryOption();
    // Resets the option so fields from an earlier setup do not remain alongside the new ones.
    o = TQueryOption();
    o.TableName = from.match(sql).captured(1);
    o.FilterStr = where.match(sql).captured(1).trimmed();
    // Columns beyond the fourth get an empty title through `value(c)`; the first column is 180
    // wide and the rest 80.
    static const QStringList titles = {QStringLiteral("名称"), QStringLiteral("编码"),
                                       QStringLiteral("拼音码"), QStringLiteral("五笔码")};
    for (int c = 0; c < probe.fieldCount(); ++c)
        o.addField(probe.fieldName(c), titles.value(c), c == 0 ? 180 : 80, c != 4);
    // The first four columns map in order to the name, code, pinyin and wubi inputs, each only if
    // the statement returns that many.
    o.InputFieldMC = probe.fieldName(0);
    if (probe.fieldCount() > 1)
        o.InputFieldBM = probe.fieldName(1);
    if (probe.fieldCount() > 2)
        o.InputFieldPYM = probe.fieldName(2);
    if (probe.fieldCount() > 3)
        o.InputFieldWBM = probe.fieldName(3);
    edit->setDataBaseName(MainAlias);
    edit->setInputFieldIndex(svPYM);
    return true;
}

TFrm_Tpl_ParamValue::TFrm_Tpl_ParamValue(const QString &templateName,
                                         const QList<TSqlParam> &params,
                                         const QList<TemplateSqlChoice> &sqlList,
                                         const QDate &initialDate, QWidget *parent)
    : QDialog(parent), m_params(params)
{
    setObjectName(QStringLiteral("Frm_Tpl_ParamValue"));
    setWindowTitle(templateName + QStringLiteral("_参数"));
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    setFont(f);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("ControlPanel"));
    // Counts only the parameters that get a control, so the panel height is not inflated by
    // template variables.
    int shown = 0;
    for (const TSqlParam &p : params)
        shown += IsTemplateVariable(p.name) ? 0 : 1;
    // Rows per column are clamped to 1..8. For example, 3 shown parameters give a height of 15 +
    // 3*36 + 21 = 144, and 10 give 8 rows and 324.
    const int perColumn = std::clamp(shown, 1, 8);
    const int panelHeight = 15 + perColumn * 36 + 21;
    panel->setMinimumHeight(panelHeight);

    int left = 100, top = 15, columns = 1;
    bool first = true;
    for (const TSqlParam &p : params) {
        if (IsTemplateVariable(p.name)) {
            m_controls.append(nullptr);
            continue;
        }
        // Each control after the first moves down 36 pixels. It starts a new column 240 pixels to
        // the right, back at the top, when its bottom (top + 21) would pass the panel height.
        if (!first) {
            top += 36;
            if (panelHeight < top + 57 - 36) {
                left += 240;
                top = 15;
                ++columns;
            }
        }
        first = false;
        // `top` has already advanced, so a parameter whose kind yields no control still takes a
        // slot.
        QWidget *control = makeControl(p, initialDate);
        m_controls.append(control);
        if (!control)
            continue;
        control->setParent(panel);
        const QSize size = p.editKind == 5 ? QSize(140, 57) : QSize(140, 21);
        control->setGeometry(left, top, size.width(), size.height());
        auto *caption = new QLabel(p.name, panel);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setGeometry(left - 95, top, 90, 21);
        // Routes key presses through `eventFilter` so that Enter moves between controls.
        control->installEventFilter(this);
        // A date-and-time control is 57 high and takes an extra 36-pixel step.
        if (p.editKind == 5)
            top += 36;
    }
    panel->setMinimumWidth(left + 150);

    m_sqlChoice = new TExpandComboBox(this);
    m_sqlChoice->setObjectName(QStringLiteral("cbbSql"));
    // The blank first entry means index 0 stands for "no alternative statement"; `chosenSql`
    // relies on this.
    m_sqlChoice->addEntry(QString(), QString());
    for (const TemplateSqlChoice &c : sqlList)
        m_sqlChoice->addEntry(c.caption, c.sql);
    m_sqlChoice->setVisible(!sqlList.isEmpty());

    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_sqlChoice);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addLayout(buttons);

    // Focuses the first parameter that actually has a control.
    for (QWidget *c : m_controls) {
        if (c) {
            c->setFocus();
            break;
        }
    }
}

// Kinds: 0 text, 1 number (C locale, so a dot is the decimal point), 2 list from SQL rows, 3 list
// from a "|" text, 4 date, 5 date and time, 6 lookup. Any other kind returns nullptr. Kind 5 is a
// container whose children are found again by the object names "date" and "time".
QWidget *TFrm_Tpl_ParamValue::makeControl(const TSqlParam &p, const QDate &initialDate)
{
    const QString name = QStringLiteral("param%1").arg(p.name);
    QWidget *w = nullptr;
    switch (p.editKind) {
    case 0:
        w = new QLineEdit;
        break;
    case 1: {
        auto *e = new QLineEdit;
        auto *v = new QDoubleValidator(e);
        v->setNotation(QDoubleValidator::StandardNotation);
        v->setLocale(QLocale::c());
        e->setValidator(v);
        w = e;
        break;
    }
    case 2: {
        auto *box = new TExpandComboBox;
        DataSet rows;
        try {
            rows.open(Statement(p.choiceText));
            QList<QPair<QString, QString>> entries;
            for (rows.first(); !rows.eof(); rows.next())
                entries.append({rows.value(0).toString(), rows.fieldCount() > 1
                                                              ? rows.value(1).toString()
                                                              : rows.value(0).toString()});
            fillFromRows(box, entries);
        } catch (const AppError &) {
            invalidStatement(p.choiceText);
        }
        w = box;
        break;
    }
    case 3: {
        auto *box = new TExpandComboBox;
        fillFromList(box, p.choiceText);
        w = box;
        break;
    }
    case 4: {
        auto *d = new QDateEdit(initialDate);
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        w = d;
        break;
    }
    case 5: {
        auto *box = new QWidget;
        auto *d = new QDateEdit(initialDate, box);
        d->setObjectName(QStringLiteral("date"));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        auto *t = new QTimeEdit(QTime(0, 0), box);
        t->setObjectName(QStringLiteral("time"));
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(d);
        l->addWidget(t);
        w = box;
        break;
    }
    case 6: {
        auto *e = new TInputEditBDE;
        if (!SetUpStatementLookup(e, p.choiceText))
            invalidStatement(p.choiceText);
        w = e;
        break;
    }
    default:
        return nullptr;
    }
    w->setObjectName(name);
    return w;
}

// Each pair is (value, text), while `addEntry` takes the text first. The list shows at least 10
// rows, or every row when there are more.
void TFrm_Tpl_ParamValue::fillFromRows(TExpandComboBox *box,
                                       const QList<QPair<QString, QString>> &rows)
{
    box->clearEntries();
    for (const auto &[value, text] : rows)
        box->addEntry(text, value);
    box->setMaxVisibleItems(std::max(10, int(rows.size())));
    if (!rows.isEmpty())
        box->setCurrentIndex(0);
}

// "a|b||A|B" gives values a, b with texts A, B. Without "||" the texts are the values. A missing
// text falls back to its value, so "1|2||One" shows "One" and "2". An empty string still yields
// one empty entry.
void TFrm_Tpl_ParamValue::fillFromList(TExpandComboBox *box, const QString &choiceText)
{
    box->clearEntries();
    const qsizetype split = choiceText.indexOf(QStringLiteral("||"));
    const QStringList values = (split < 0 ? choiceText : choiceText.left(split)).split(u'|');
    const QStringList texts = split < 0 ? values : choiceText.mid(split + 2).split(u'|');
    for (int i = 0; i < values.size(); ++i)
        box->addEntry(texts.value(i, values[i]), values[i]);
    if (!values.isEmpty())
        box->setCurrentIndex(0);
}

// `params` must be in the same order as the list the dialog was built from, since controls are
// matched by index.
void TFrm_Tpl_ParamValue::readValues(QList<TSqlParam> &params) const
{
    for (int i = 0; i < params.size() && i < m_controls.size(); ++i) {
        TSqlParam &p = params[i];
        QWidget *w = m_controls[i];
        if (!w)
            continue;
        switch (p.editKind) {
        case 0:
        case 1:
            p.display = p.value = static_cast<QLineEdit *>(w)->text();
            break;
        case 2:
        case 3: {
            auto *box = static_cast<TExpandComboBox *>(w);
            // An unselected or blank entry clears both value and display rather than leaving the
            // previous ones.
            if (box->currentIndex() >= 0 && !box->currentText().isEmpty()) {
                p.display = box->currentText();
                p.value = box->currentValue();
            } else {
                p.display.clear();
                p.value.clear();
            }
            break;
        }
        case 4: {
            const QDate d = static_cast<QDateEdit *>(w)->date();
            p.display = LongDateText(d);
            p.value = d.toString(QStringLiteral("yyyyMMdd"));
            break;
        }
        case 5: {
            const QDate d = w->findChild<QDateEdit *>(QStringLiteral("date"))->date();
            const QTime t = w->findChild<QTimeEdit *>(QStringLiteral("time"))->time();
            // The value joins yyyyMMdd directly to HH:mm:ss with no separator, making 16
            // characters.
            p.display = LongDateText(d) + u' ' + t.toString(QStringLiteral("HH:mm:ss"));
            p.value =
                d.toString(QStringLiteral("yyyyMMdd")) + t.toString(QStringLiteral("HH:mm:ss"));
            break;
        }
        case 6: {
            // The display is the first selected field and the value the second; with nothing
            // selected the value is "0".
            const QStringList chosen = static_cast<TInputEditBDE *>(w)->SelectedValues();
            p.display = chosen.value(0);
            p.value = chosen.isEmpty() ? QStringLiteral("0") : chosen.value(1);
            break;
        }
        default:
            break;
        }
    }
}

// `isVisibleTo` reflects `setVisible(!sqlList.isEmpty())` even after the dialog has closed and is
// hidden. The result is empty when there is no list or the blank first entry is chosen.
QString TFrm_Tpl_ParamValue::chosenSql() const
{
    if (!m_sqlChoice->isVisible() && !m_sqlChoice->isVisibleTo(this))
        return {};
    return m_sqlChoice->currentIndex() > 0 ? m_sqlChoice->currentValue() : QString();
}

// Only a plain Enter or Return is intercepted; with any modifier the key goes on as usual. The
// consumed key moves focus to the next control instead of triggering the default OK button.
bool TFrm_Tpl_ParamValue::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            // a lookup's own Enter chooses its row first
            if (qobject_cast<TInputEditBDE *>(watched) &&
                static_cast<TInputEditBDE *>(watched)->popup() &&
                static_cast<TInputEditBDE *>(watched)->popup()->isVisible())
                return false;
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The system parameter is a comma list of system code plus template id (default "-1"). Wrapping
// both sides in commas matches whole entries only: code "01" with id 12 looks for ",0112,". Listed
// templates start their dates at yesterday. The function returns false on cancel, leaving `params`
// unchanged; `chosenSql` is optional.
bool AskTemplateParameters(const QString &templateName, QList<TSqlParam> &params,
                           const QList<TemplateSqlChoice> &sqlList, int templateId,
                           QString *chosenSql)
{
    const QString list =
        u',' + GetCS(QStringLiteral("XT_ZDYBBMRRQWQYTDDBBID"), QStringLiteral("-1")) + u',';
    const QString key = u',' + Session().SystemCode + QString::number(templateId) + u',';
    const QDate initial =
        list.contains(key) ? QDate::currentDate().addDays(-1) : QDate::currentDate();
    TFrm_Tpl_ParamValue dialog(templateName, params, sqlList, initial);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.readValues(params);
    if (chosenSql)
        *chosenSql = dialog.chosenSql();
    return true;
}
