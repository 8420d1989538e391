#pragma once

#include "terminal/NxColGrid.h"
#include "terminal/frmBaseDlgEx.h"

class QLineEdit;
class QPushButton;

// The account's figures, read-only, following the session's revaluation on
// ticks; the fields are refreshed with the repaint clock, not once per tick.
class TfrmAccountDlgX : public TfrmBaseDlgEx, public TRepaintClient
{
    Q_OBJECT

public:
    // The rows in order: label text and the field's component name.
    static constexpr int kRows = 14;

    explicit TfrmAccountDlgX(TAppDM& dm, QWidget* parent = nullptr);
    ~TfrmAccountDlgX() override;

    void InitDialog() override;
    // Fills every field from the customer record.
    void FillValues();
    bool FlushPending() override;

    QLineEdit* Field(int row) const { return m_fields[row]; }
    QLineEdit* FieldByName(const char* name) const;
    QPushButton* btnClose;

private:
    QLineEdit* m_fields[kRows] = {};
    bool m_dirty = false;
};
