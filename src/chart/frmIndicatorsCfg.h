#pragma once

#include <QDialog>

#include "formula/Indicators.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TSYSResources;

// The indicator definitions of Chart.ind: their titles, categories, parameter values and
// descriptions; in editable mode also adding, deleting and editing the source. Works on a
// copy, so cancel leaves the caller's definitions as they were.
class TfrmIndicatorsCfg : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmIndicatorsCfg(QWidget* parent = nullptr, TSYSResources* res = nullptr);

    // On OK the edited copy replaces definitions and the result is true.
    bool Execute(TIndicators& definitions, bool editable);

    // The copy being edited.
    const TIndicators& Definitions() const { return m_copy; }
    bool Editable() const { return m_editable; }
    QTableWidget* IndicatorGrid() const { return m_indicators; }
    QTableWidget* ParameterGrid() const { return m_parameters; }
    QPlainTextEdit* MemoRemark() const { return m_remark; }
    QPushButton* ButtonAdd() const { return m_add; }
    QPushButton* ButtonDelete() const { return m_delete; }
    QPushButton* ButtonOk() const { return m_ok; }
    QPushButton* ButtonCancel() const { return m_cancel; }

    // Shows the definition of a grid row: parameters, description and caption.
    void ShowDefinition(int row);
    // What the buttons and a double-click do.
    void AddDefinition();
    void DeleteDefinition();
    void EditSource(int row);

private:
    void Load(const TIndicators& definitions, bool editable);
    void FillIndicators(int select);
    void SetRow(int row, const TIndicator& def);
    void IndicatorEdited(int row, int column);
    void ParameterEdited(int row, int column);
    TIndicator* DefinitionAt(int row);

    TIndicators m_copy;
    bool m_editable = false;
    bool m_filling = false;
    int m_shown = -1;
    TSYSResources* m_res;
    QTableWidget* m_indicators;
    QTableWidget* m_parameters;
    QPlainTextEdit* m_remark;
    QPushButton* m_add;
    QPushButton* m_delete;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
