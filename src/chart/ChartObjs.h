#pragma once

#include <string>
#include <vector>

#include <QDialog>

class QTreeWidget;
class TIndicators;
class TSYSResources;

// The chart's indicator list: a checked row keeps its indicator, an unchecked row
// removes it from the names on OK.
class TfrmChartObjs : public QDialog
{
    Q_OBJECT

public:
    TfrmChartObjs(std::vector<std::string>& names, const TIndicators* definitions, QWidget* parent = nullptr,
                  TSYSResources* res = nullptr);

    // True when OK removed at least one name.
    bool Changed() const { return m_changed; }
    QTreeWidget* List() const { return m_list; }

    void accept() override;

private:
    TSYSResources* m_res;
    std::vector<std::string>& m_names;
    QTreeWidget* m_list;
    bool m_changed = false;
};
