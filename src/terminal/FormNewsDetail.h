#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

// The text of one news item, rendered from its HTML. Closing it only hides it,
// so the next item reuses the same window.
class TFormNewsDetail : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 557;
    static constexpr int kHeight = 373;

    explicit TFormNewsDetail(QWidget* mainForm);

    // Sets the caption and the text and shows the window (not modal).
    void ShowNews(const QString& caption, const QString& html);
    QTextBrowser* Viewer() const { return m_viewer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CentreOnMainForm();

    QWidget* m_mainForm;
    QTextBrowser* m_viewer;
};
