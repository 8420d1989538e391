#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;
class TSoftDistribution;

// The about box: the distribution's picture, names and statement, and the
// program's version.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    TfrmAbout(const TSoftDistribution& dist, QWidget* parent = nullptr);

    // "Version: 2.13 Build 45" for "2.1.3.45"; empty when the text is no such version.
    static QString VersionLine(const std::string& fileVersion);
    // The statement's HTML with every "<CompShortName>" (any case) replaced by the name.
    static QString StatementHtml(const QString& statement, const QString& compShortName);

    QLabel* imgLogo;
    QLabel* lblSoftName;
    QLabel* lblCompName;
    QLabel* lblVersion;
    QTextBrowser* htmStatement;
    QPushButton* btnExit;
};
