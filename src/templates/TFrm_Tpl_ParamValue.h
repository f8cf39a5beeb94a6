#pragma once

#include "templates/PrintTemplate.h"

#include <QDate>
#include <QDialog>

class QGridLayout;
class QWidget;
class TExpandComboBox;
class TInputEditBDE;

// The parameter dialog of a print template ("<template name>_参数"): one control per
// parameter that is not a system value, by its edit kind, and the alternative grid
// statements when the template has any.
class TFrm_Tpl_ParamValue : public QDialog
{
    Q_OBJECT
public:
    TFrm_Tpl_ParamValue(const QString &templateName, const QList<TSqlParam> &params,
                        const QList<TemplateSqlChoice> &sqlList, const QDate &initialDate,
                        QWidget *parent = nullptr);

    // The display texts and values after OK, in parameter order (parameters with a
    // variable name are left as they are).
    void readValues(QList<TSqlParam> &params) const;
    QString chosenSql() const;
    // The control of a parameter (by its place in the list), or nullptr.
    QWidget *control(int index) const { return m_controls.value(index); }

    // Fills the combo box of kind 2 from rows (value, text); exposed for the tests.
    static void fillFromRows(TExpandComboBox *box, const QList<QPair<QString, QString>> &rows);
    // Kind 3: "v1|v2||t1|t2".
    static void fillFromList(TExpandComboBox *box, const QString &choiceText);

private:
    QWidget *makeControl(const TSqlParam &param, const QDate &initialDate);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QList<TSqlParam> m_params;
    QList<QWidget *> m_controls;
    TExpandComboBox *m_sqlChoice = nullptr;
};

// Runs the dialog; false when cancelled. The initial date of the date controls is
// yesterday for the templates named in XT_ZDYBBMRRQWQYTDDBBID, else today.
bool AskTemplateParameters(const QString &templateName, QList<TSqlParam> &params,
                           const QList<TemplateSqlChoice> &sqlList, int templateId,
                           QString *chosenSql);

// Sets a lookup edit up from a SELECT whose first four fields are name, code, pinyin and
// wubi: the table is the first word after "from", the filter what follows "where". False
// when the statement cannot be opened (the caller says so).
bool SetUpStatementLookup(TInputEditBDE *edit, const QString &sql);
