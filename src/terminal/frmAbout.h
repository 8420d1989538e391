#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;
class TSoftDistribution;
class TSYSResources;

// The about box: the distribution's picture, names and statement, and the
// program's version.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    // The button's caption comes from res (Simplified without a table); the rest is the distribution's.
    TfrmAbout(const TSoftDistribution& dist, QWidget* parent = nullptr, TSYSResources* res = nullptr);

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
