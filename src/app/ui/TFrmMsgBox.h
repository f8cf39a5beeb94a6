#pragma once

#include <QTimer>
#include <QWidget>

class QTextEdit;

// "友情提示": a non-modal box that shows a text for some seconds, counting down in its
// caption, then closes itself.
class TFrmMsgBox : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmMsgBox(QWidget *owner);

    QTextEdit *memo() const { return m_memo; }
    QTimer *timer() { return &m_timer; }
    int remaining() const { return m_remaining; }
    void setRemaining(int seconds) { m_remaining = seconds; }

    // One tick of the countdown (the timer calls it every second).
    void tick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QTextEdit *m_memo;
    QTimer m_timer;
    int m_remaining = 0;
};

// Shows `text` in a TFrmMsgBox owned by `owner` for `seconds` (at least 1). Placement "1"
// centres it on the owner, anything else puts it in the owner's lower right corner. An
// empty text shows nothing. Returns the box (it deletes itself when closed).
TFrmMsgBox *ShowTimedNotice(QWidget *owner, const QString &text, const QString &placement,
                            int seconds);
