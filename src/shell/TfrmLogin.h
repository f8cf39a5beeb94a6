#pragma once

#include "db/DataSet.h"
#include "db/SqlDialect.h"
#include "db/Statement.h"

#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// What the department list of the sign-in depends on.
struct DeptListConditions
{
    QString loginName;  // the login name, trimmed and upper-cased
    QString systemCode; // "Q"
    QString deptKinds;  // XT_YYXT00.BMXZ00: one character per allowed department kind
    QString xzdlbm;     // Login.INI [OTHER] XZDLBM: the one department this workstation offers
    QString deptOnly;   // Login.INI [OTHER] DeptOnly: "0" for no restriction
    QString hospitalId; // Login.INI [OTHER] YYID00: departments of this hospital only
};

// The departments the operator may sign in for (fields BMMC00, BMBH00), in list order.
Statement DeptListStatement(const SqlDialect &dialect, const DeptListConditions &conditions);
// One row when the operator holds a right for the system: a group module or an own module.
// `loginName` is the login name trimmed as typed; `superCode` the code of the first row
// ("0" in the login dialog, "00" in the log-out dialog).
Statement SystemRightStatement(const SqlDialect &dialect, const QString &systemCode,
                               const QString &loginName,
                               const QString &superCode = QStringLiteral("0"));
// The number of hospitals with the department's hospital id.
Statement DeptHospitalCountStatement(const SqlDialect &dialect, const QString &hospitalId);
// The badge number of a card holder.
Statement CardHolderStatement(const SqlDialect &dialect, qint64 operatorId);
// The database instance's name and host.
Statement InstanceStatement(const SqlDialect &dialect);
// The system's row of XT_YYXT00: version and allowed department kinds.
Statement SystemRowStatement(const SqlDialect &dialect, const QString &systemCode);

// The texts of the dialog.
inline const QString LoginCaption = QStringLiteral("系统友好登陆");
inline const QString SuperRefusedText = QStringLiteral("该系统不能以\"超级用户\"的身份登录！");
inline const QString QueryDatabaseWarning = QStringLiteral("请注意：您当前登录的是查询库!");
inline const QString NoCardReaderText =
    QStringLiteral("本机未安装读卡器，请输入用户名和口令登录！");

// The sign-in routines' messages go to the common message boxes.
void UseMessageBoxesForSignIn();

// The login dialog: login name and password (or a staff card), then the department.
// Shown modally by the start sequence; SignedIn tells the result. Where the sign-in has to
// end the program the dialog closes with ProgramEndRequested() set.
class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget *parent = nullptr);
    ~TfrmLogin() override;

    // Handlers, named after their control and event.
    void FormShow();
    void Timer1Timer();
    void TimerCheckICTimer();
    void edtUserExit();
    void edtPasswdExit();
    void btnOKClick();
    void btnExitClick();

    bool isConnected() const { return m_connected; }
    bool isDeptListLoaded() const { return m_deptListLoaded; }
    int failedAttempts() const { return m_attempts; }
    QString deptKinds() const { return m_deptKinds; }
    const QList<qint64> &deptIds() const { return m_deptIds; }

    // The picture of the background: dlzmbj.jpg of the application folder, else the
    // built-in one.
    static QPixmap BackgroundPicture();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void focusChanged(QWidget *old, QWidget *now);
    void leaving(QWidget *field);
    void moveFocusOn(QWidget *from);
    void afterCheck();
    void loadDeptList();
    void setUserEditable(bool editable);
    void focusAndSelect(QLineEdit *edit);
    void startCardPolling(int interval);
    void stopCardPolling();
    // Enter on whatever holds the focus once the current event is done.
    void postEnter();
    // Closes without the question (signed in, or the program ends).
    void finish(int result);
    bool endIfRequested();
    void confirm();

    QLabel *m_image2;
    QLabel *m_label1;
    QLabel *m_label2;
    QLabel *m_label3;
    QLabel *m_label4;
    QLabel *m_label5;
    QLabel *m_label6;
    QLabel *m_label7;
    QLabel *m_label8;
    QLineEdit *m_edtUser;
    QLineEdit *m_edtPasswd;
    QComboBox *m_cmbDept;
    QPushButton *m_btnOK;
    QPushButton *m_btnExit;
    QTimer *m_timerCheckIC;
    QTimer *m_timer1;
    DataSet m_qryCmd; // on the bootstrap connection

    bool m_connected = false;
    bool m_deptListLoaded = false;
    int m_attempts = 0;
    int m_colour = 0;
    QString m_deptKinds;
    QList<qint64> m_deptIds;
    bool m_finishing = false;
    bool m_inExit = false;
    int m_leaves = 0;
};
