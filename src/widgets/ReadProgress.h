#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class WorkerRead;

// The busy bar of a window while a long read runs: rows fetched and seconds so far, and
// "取消" — Esc anywhere in the window does the same. While the read runs the window takes no
// other input (its rows and conditions must not change under the read), but it keeps
// painting. The bar shows itself only for reads that last (a quarter of a second), so that
// quick ones do not flicker.
class TReadProgress : public QWidget
{
    Q_OBJECT
public:
    explicit TReadProgress(QWidget *window);
    ~TReadProgress() override;

    // Follows the reads of `read` (one object at a time).
    void watch(WorkerRead *read);

    QString statusText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void started();
    void progressed(qint64 rows, qint64 elapsedMs);
    void finished();
    bool insideWindow(QObject *object) const;
    bool aboveWindow(QObject *object) const;

    QWidget *m_window;
    QPointer<WorkerRead> m_read;
    QProgressBar *m_bar;
    QLabel *m_text;
    QPushButton *m_cancel;
    bool m_running = false;
};
