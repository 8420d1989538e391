/*
 * Tests copying record objects into a TDataSet and reading them from ini files. SaveToDataSet
 * matches fields by name without regard to case, leaves read-only fields and fields with no
 * counterpart null, and cuts text to the field length without splitting a double-byte character.
 * It fails on a closed data set. TIniSerializer resets keys that are missing and rejects empty
 * arguments.
 */
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/IniFile.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/DataSet.h"
#include "records/DataSetLayouts.h"
#include "records/IniSerializer.h"
#include "records/SysParams.h"

namespace {

// CustId is longer than the 20-byte CustId field, so the copy must be cut.
void FillTwoBills(TCustBills& bills)
{
    for (int i = 0; i < 2; ++i) {
        TCustBillItem* b = bills.Add();
        b->BillId = "B" + std::to_string(i);
        b->itype = i;
        b->Qty = 2 + i;
        b->OpenPrice = 1.5 + i;
        b->Limit = 1.9 + i;
        b->dtOpen = 45000.25;
        b->stype = "ESXX"; // fills the 4-character field exactly
        b->CustId = "customer-name-longer-than-twenty";
    }
}

TEST(DataSet, WriteToDataSetNeedsAnEditableRow)
{
    TSYSParamItem item;
    // Writing needs a data set that is non-null, open and in an editing row; after Append the
    // write succeeds.
    EXPECT_FALSE(item.WriteToDataSet(nullptr));
    TDataSet ds;
    ds.AddField("ParamId", TFieldType::String, 20);
    EXPECT_FALSE(item.WriteToDataSet(&ds)); // closed
    ds.Open();
    EXPECT_FALSE(item.WriteToDataSet(&ds)); // browsing
    ASSERT_TRUE(ds.Append());
    EXPECT_TRUE(item.WriteToDataSet(&ds));
}

TEST(DataSet, BillsFillTheReportLayoutByNameIgnoringCase)
{
    TCustBills bills;
    FillTwoBills(bills);
    TDataSet ds("Bills");
    DataSetLayouts::DefineBillFields(ds);
    // Marked read-only before Open, so SaveToDataSet leaves this field null.
    ds.FindField("OpenPrice")->SetReadOnly(true);
    ds.Open();
    ASSERT_TRUE(bills.SaveToDataSet(&ds));
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(ds.FindField("billid")->AsString(), "B0");
    EXPECT_EQ(ds.FindField("Qty")->AsInteger(), 2);
    EXPECT_EQ(ds.FindField("dtOpen")->AsFloat(), 45000.25);
    EXPECT_EQ(ds.FindField("stype")->AsString(), "ESXX");
    // Keeps the first 20 characters of the 32-character id.
    EXPECT_EQ(ds.FindField("CustId")->AsString(), "customer-name-longer"); // text 20
    EXPECT_TRUE(ds.FindField("OpenPrice")->IsNull());                      // read-only
    EXPECT_TRUE(ds.FindField("TradeNum")->IsNull());                       // no published counterpart
    ds.Next();
    EXPECT_EQ(ds.FindField("itype")->AsInteger(), 1);
}

TEST(DataSet, LimitGoesToALimitUnderscoreFieldWhenThereIsOne)
{
    TCustBills bills;
    FillTwoBills(bills);
    TDataSet ds;
    ds.AddField("BillId", TFieldType::String, 20);
    // When a LIMIT_ field exists, Limit goes into it; the second bill's 1.9 + 1 shows up as 2.9 in
    // row 1.
    ds.AddField("LIMIT_", TFieldType::Float);
    ds.Open();
    ASSERT_TRUE(bills.SaveToDataSet(&ds));
    ds.MoveTo(1);
    EXPECT_EQ(ds.FindField("LIMIT_")->AsFloat(), 2.9);

    TDataSet closed;
    DataSetLayouts::DefineBillFields(closed);
    // The layout is defined but never opened, so the save fails.
    EXPECT_FALSE(bills.SaveToDataSet(&closed));
}

TEST(DataSet, TextFieldsCutWithoutSplittingAGbkCharacter)
{
    TDataSet ds;
    TField* f = ds.AddField("Name", TFieldType::String, 3);
    ds.Open();
    ds.Append();
    // Cutting the 4 bytes at 3 would split the second character, so only the first 2 bytes stay.
    f->SetString("\xC2\xF2\xC8\xEB"); // two GBK characters, 4 bytes
    EXPECT_EQ(f->AsString(), "\xC2\xF2");
    f->SetString("a\xC2\xF2z");
    // "a" plus one 2-byte character fills the 3 bytes exactly, and "z" is dropped.
    EXPECT_EQ(f->AsString(), "a\xC2\xF2");
}

TEST(DataSet, ReportLayoutsMatchPublishedNames)
{
    // Every layout field but TradeNum has a published counterpart, so SaveToDataSet fills it.
    struct Case
    {
        void (*define)(TDataSet&);
        const TPropertyList* props;
    };
    const Case cases[] = {
        {DataSetLayouts::DefineCustomerFields, &TCustomerItem::ClassProperties()},
        {DataSetLayouts::DefineBillFields, &TCustBillItem::ClassProperties()},
    };
    for (const Case& c : cases) {
        TDataSet ds;
        c.define(ds);
        for (int i = 0; i < ds.FieldCount(); ++i) {
            const std::string& name = ds.Field(i)->FieldName();
            // TradeNum has no counterpart, which is why SaveToDataSet left it null in the bills
            // test.
            if (name != "TradeNum") {
                EXPECT_NE(c.props->Find(name), nullptr) << name;
            }
        }
    }
}

TEST(IniSerializer, ReadsEveryKindByNameAndDefaultsMissingKeys)
{
    ScratchHome home;
    // The key "paramid" matches ParamId without regard to case, and State is read from [Sect], not
    // [Other].
    home.WriteFile("c.ini", "[Other]\nState=9\n[Sect]\nparamid=Host\nState=12\n");
    TSYSParamItem item;
    item.ParamValue = "stale";
    ASSERT_TRUE(TIniSerializer::ReadObject(home.Path("c.ini"), &item, "Sect"));
    EXPECT_EQ(item.ParamId, "Host");
    // ParamValue is missing from the section, so it is reset to empty instead of keeping "stale".
    EXPECT_EQ(item.ParamValue, "");
    EXPECT_EQ(item.State, 12);

    // A missing file still succeeds and leaves every property at its default.
    ASSERT_TRUE(TIniSerializer::ReadObject(home.Path("none.ini"), &item, "Sect"));
    EXPECT_EQ(item.ParamId, "");
    EXPECT_EQ(item.State, 0);

    // An empty file name, an empty section and a null object each throw invalid_argument; only the
    // first message is checked.
    EXPECT_THROW(
        {
            try {
                TIniSerializer::ReadObject("", &item, "S");
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "FileName is null");
                throw;
            }
        },
        std::invalid_argument);
    EXPECT_THROW(TIniSerializer::ReadObject("f", &item, ""), std::invalid_argument);
    EXPECT_THROW(TIniSerializer::ReadObject("f", nullptr, "S"), std::invalid_argument);
}

} // namespace
