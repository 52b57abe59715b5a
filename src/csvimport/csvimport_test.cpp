// Bank detection, the layouts, import hashes and the readers of dates and amounts.
#include "csvimport/csvimport.h"
#include "csvimport/packed_rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace csvimport;

namespace {

// Leaves out ImportHash and Line, so a test that cares about either has to compare it separately.
// The brackets around the description make stray blanks at its ends show up in a failure.
std::string line(const Row& r) {
  return r.Date + " " + std::to_string(r.AmountCents) + " " + r.TxnType + " [" + r.Description +
         "] ref=" + r.Reference + " part=" + r.Particulars + " code=" + r.Code + " acct=" + r.OtherAccount;
}

std::vector<std::string> lines(const Result& r) {
  std::vector<std::string> out;
  for (const auto& row : r.Rows) out.push_back(line(row));
  return out;
}

// Catches ParseError alone. A file that reads well gives "no error", so a case that expects a
// message fails on the comparison and prints both texts.
std::string errorOf(std::string_view raw) {
  try {
    Parse(raw);
  } catch (const ParseError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

// Headers overlap, which is why order matters: "Date,Description,Amount,Category" is NAB (AU),
// while the same beginning followed by Reference, or by nothing, is TallowBrook. Only the first
// useful line counts, so the "Statement for account" case stays Unknown although a known header
// follows on its second line.
TEST(Detect, FirstUsefulLineAgainstTheSignaturesInOrder) {
  struct Case {
    std::string content, bank;
  } cases[] = {
      {"Created date / time : 12 March 2024\nBank 12; Branch 3", "ASB"},
      {"Type,Details,Particulars,Code,Reference,Amount,Date", "ANZ"},
      {"Date,Amount,Type,Details,ForeignCurrencyAmount", "ANZ"},
      {"Date,Amount,Payee,Particulars,Code,Reference,Tran Type,This Party Account,Other Party Account", "BNZ"},
      {"Other Party,This Party Account,Analysis Code", "BNZ"},
      {"Account number,Transaction Date,Description,Other Party Name,Amount", "Kiwibank"},
      {"Date,Amount,Other Party,Description,Reference,Particulars,Analysis Code", "Westpac"},
      {"Date,Amount,Details,Particulars,Code", "ANZ (AU)"},
      {"\"Date\",\"Amount\",\"Details\",\"Particulars\"", "ANZ (AU)"},
      {"Bank Account,Date,Narration,Debit Amount,Credit Amount,Balance", "Westpac (AU)"},
      {"Date,Amount,Account Number,Transaction Type,Transaction Details,Balance,Category,Merchant Name", "NAB (AU)"},
      {"Date,Description,Amount,Category", "NAB (AU)"},
      {"Date,Amount,Description,Balance", "Commonwealth Bank (AU)"},
      {"\"Date\",\"Amount\",\"Description\"", "Commonwealth Bank (AU)"},
      {"Date,Description,Amount,Reference", "TallowBrook"},
      {"# comment\n\n#\n  Date,Description,Amount", "TallowBrook"},
      {"Statement for account 12-3456\nDate,Description,Amount", "Unknown"},
      {"Posted,Narrative,Money", "Unknown"},
      {"\xEF\xBB\xBF"
       "Date,Description,Amount",
       "Unknown"},  // a BOM left in fails "begins with"
      {"", "Unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(detectBank(c.content), c.bank) << c.content;
  // The upload normalises first, which drops the BOM.
  EXPECT_EQ(detectBank(NormaliseContent("\xEF\xBB\xBF"
                                        "Date,Description,Amount\r\n")),
            "TallowBrook");
}

TEST(Template, TheDownloadReadsAsItsThreeExampleLines) {
  ASSERT_EQ(kImportTemplate.size(), 735u);
  std::string crlf;
  // Each line feed becomes a carriage return and line feed pair, as a Windows editor would save
  // the template.
  for (char c : kImportTemplate) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The plain, CRLF and BOM forms must agree down to the import hash; otherwise a template saved
  // again by another program would import its lines a second time.
  for (const std::string& raw : {std::string(kImportTemplate), crlf, "\xEF\xBB\xBF" + std::string(kImportTemplate)}) {
    Result r = Parse(raw);
    EXPECT_EQ(r.Bank, "TallowBrook");
    ASSERT_EQ(r.Rows.size(), 3u);
    // A literal digest rather than a call to importHash, so a change to the hash text or its field
    // order shows here even when the parser and importHash change together. Hashes already stored
    // would no longer match after such a change.
    EXPECT_EQ(r.Rows[0].ImportHash, "03d2d48637092d0ecef431e2ecbbf36f");
    EXPECT_EQ(line(r.Rows[0]), "2026-03-15 50000 CREDIT [John Smith weekly rent] ref= part= code= acct=");
    EXPECT_EQ(line(r.Rows[2]),
              "2026-03-17 -35000 DEBIT [Plumber - hot water cylinder] ref=Invoice #1234 part= code= acct=");
    EXPECT_EQ(r.Rows[2].Line, 16);
  }
  // A stray quote on line 14 names that line.
  std::string bad(kImportTemplate);
  // 38 is the length of the text searched for: 11 for the date and its comma, 22 for the
  // description and 5 for ",500,". If the template's example changes, find returns npos and
  // replace throws std::out_of_range.
  bad.replace(bad.find("15/03/2026,John Smith weekly rent,500,"), 38, "15/03/2026,John \"JJ\" Smith,500,");
  try {
    Parse("\n" + bad);  // a blank first line does not shift the count
    // Reached only when the parse returns normally, so a file accepted by mistake cannot pass
    // unnoticed.
    ADD_FAILURE();
  } catch (const SyntaxError& e) {
    EXPECT_EQ(e.line, 15);
    EXPECT_EQ(e.reason, "a quote inside an unquoted field");
  }
  try {
    Parse(bad);
    ADD_FAILURE();
  } catch (const SyntaxError& e) {
    EXPECT_EQ(e.line, 14);
  }
}

TEST(Template, UnreadableDatesAndAmountsAreListedNotStored) {
  Result r = Parse(
      "Date,Description,Amount\n"
      "01/03/2024,ok,1.005\n"
      "02/03/2024,dollar,$12.00\n"
      "31/02/2024,no such day,5\n"
      ",no date,5\n"
      "03/03/2024,no amount,\n"
      "04/03/2024,bracket,(12.00)\n"
      "05/03/2024,too big,30000000\n"
      "06/03/2024,thousands,\"1,234.56\"\n");
  // 1.005 is 100.5 cents and rounds away from zero to 101.
  EXPECT_THAT(lines(r), ::testing::ElementsAre("2024-03-01 101 CREDIT [ok] ref= part= code= acct=",
                                               "2024-03-06 123456 CREDIT [thousands] ref= part= code= acct="));
  std::vector<std::string> skipped;
  for (const auto& s : r.Skipped) skipped.push_back(std::to_string(s.Line) + " " + s.Field);
  EXPECT_THAT(skipped, ::testing::ElementsAre("3 amount", "4 date", "7 amount", "8 amount"));
}

TEST(Hash, RepeatedLinesOfOneFileGetTheirOwnHash) {
  Result r = Parse(
      "Date,Description,Amount,Reference\n15/03/2026,Direct Credit,500,\n15/03/2026,Direct Credit,500,\n"
      "15/03/2026,Direct Credit,500,\n");
  ASSERT_EQ(r.Rows.size(), 3u);
  EXPECT_EQ(r.Rows[0].ImportHash, importHash("2026-03-15", "500", "Direct Credit", ""));
  // importHash joins its four parts with "|", so passing "|2" as the reference produces
  // "2026-03-15|500|Direct Credit||2". That is the first line's text, whose reference is empty,
  // followed by the "|2" of the second occurrence.
  EXPECT_EQ(r.Rows[1].ImportHash, importHash("2026-03-15", "500", "Direct Credit", "|2"));
  EXPECT_NE(r.Rows[1].ImportHash, r.Rows[2].ImportHash);
}

// Each case runs one file through the whole path twice: once collecting into Rows, once through a
// sink into PackedRows. In the Westpac (AU) case a debit of 45.00 or -45.00 gives -4500, a filled
// debit column wins over the credit, and the type follows the column rather than the sign.
TEST(Layouts, EachBankPutsItsFieldsInPlace) {
  struct Case {
    std::string name, file, bank;
    std::vector<std::string> rows;
    // The hash is taken over the file's own amount text ("500.00", not 50000), and its description
    // and reference can differ from the row's. ASB hashes "D/C FROM J SMITH" and the Unique Id,
    // while the row shows "J SMITH RENT" and the memo. Changing what goes in would make lines
    // already stored look new.
    std::string firstHashText;  // date|amount|description|reference of the first row
  } cases[] = {
      {"ASB: preamble ignored, six-field line passed over, one prefix removed",
       "Created date / time : 12 March 2024\nBank 12; Branch 3011\n\n"
       "Date,Unique Id,Tran Type,Cheque Number,Payee,Memo,Amount\n"
       "2024/03/01,2024030101,D/C,,D/C FROM J SMITH,RENT,500.00\n"
       "2024/03/02,2024030201,DEBIT,,PAY PAY X,,-12.50\n"
       "2024/03/03,2024030301,DEBIT,,short,\n"
       "2024/03/04,2024030401,DEBIT,,pay lower,,-1\n",
       "ASB",
       {"2024-03-01 50000 CREDIT [J SMITH RENT] ref=RENT part= code= acct=",
        "2024-03-02 -1250 DEBIT [PAY X] ref= part= code= acct=",
        "2024-03-04 -100 DEBIT [pay lower] ref= part= code= acct="},
       "2024-03-01|500.00|D/C FROM J SMITH|2024030101"},
      {"ANZ: details and equal particulars once",
       "Type,Details,Particulars,Code,Reference,Amount,Date,ForeignCurrencyAmount\n"
       "Direct Credit,J SMITH,J SMITH,RENT,FLAT1,450.00,05/03/2024,\n"
       "Eft-Pos,MITRE 10,1234,,,-45.10,06/03/2024,\n",
       "ANZ",
       {"2024-03-05 45000 CREDIT [Direct Credit J SMITH] ref=FLAT1 part=J SMITH code=RENT acct=",
        "2024-03-06 -4510 DEBIT [Eft-Pos MITRE 10 1234] ref= part=1234 code= acct="},
       "2024-03-05|450.00|Direct Credit|FLAT1"},
      {"BNZ",
       "Date,Amount,Payee,Particulars,Code,Reference,Tran Type,This Party Account,Other Party Account\n"
       "05/03/24,450.00,J SMITH,RENT,C1,FLAT1,DC,02-0100-1,12-3456-7\n",
       "BNZ",
       {"2024-03-05 45000 CREDIT [J SMITH RENT] ref=FLAT1 part=RENT code=C1 acct=12-3456-7"},
       "2024-03-05|450.00|J SMITH|FLAT1"},
      {"Kiwibank: ISO dates only, other party once",
       "Account number,Transaction Date,Description,Particulars,Code,Reference,Other Party Name,"
       "Other Party Account Number,Amount\n"
       "38-9000-1,2024-03-05,Direct Credit J SMITH,RENT,,FLAT1,J SMITH,12-3456-7,450\n"
       "38-9000-1,2024-03-06,TFR OUT TO savings,,,,Me,,-100\n"
       "38-9000-1,05/03/2024,not read,,,,,,1\n",
       "Kiwibank",
       {"2024-03-05 45000 CREDIT [J SMITH] ref=FLAT1 part=RENT code= acct=12-3456-7",
        "2024-03-06 -10000 DEBIT [savings Me] ref= part= code= acct="},
       "2024-03-05|450|J SMITH|FLAT1"},
      {"Westpac: description equal to the other party not repeated",
       "Date,Amount,Other Party,Description,Reference,Particulars,Analysis Code\n"
       "05/03/2024,450.00,J SMITH,J SMITH,FLAT1,RENT,AC\n"
       "06/03/2024,-20.00,POWER CO,BILL,,,\n",
       "Westpac",
       {"2024-03-05 45000 CREDIT [J SMITH] ref=FLAT1 part=RENT code=AC acct=",
        "2024-03-06 -2000 DEBIT [POWER CO BILL] ref= part= code= acct="},
       "2024-03-05|450.00|J SMITH|FLAT1"},
      {"Westpac (AU): debit and credit columns",
       "Bank Account,Date,Narration,Debit Amount,Credit Amount,Balance\n"
       "1,05/03/2024,RENT J SMITH,,450.00,1\n"
       "1,06/03/2024,BUNNINGS,45.00,,1\n"
       "1,07/03/2024,REFUND,-45.00,125.00,1\n"
       "1,08/03/2024,NOTHING,0.00,0,1\n"
       "1,09/03/2024,ZERO,0.000,,1\n"
       "1,10/03/2024,REVERSAL,,-10.00,1\n",
       "Westpac (AU)",
       {"2024-03-05 45000 CREDIT [RENT J SMITH] ref= part= code= acct=",
        "2024-03-06 -4500 DEBIT [BUNNINGS] ref= part= code= acct=",
        "2024-03-07 -4500 DEBIT [REFUND] ref= part= code= acct=", "2024-03-09 0 DEBIT [ZERO] ref= part= code= acct=",
        "2024-03-10 -1000 CREDIT [REVERSAL] ref= part= code= acct="},
       "2024-03-05|450.00|RENT J SMITH|"},
      {"Commonwealth Bank (AU): no description column, last of repeated names",
       "Date,Amount,Description,Amount\n01/03/2024,x,,12.00\n",
       "Commonwealth Bank (AU)",
       {"2024-03-01 1200 CREDIT [CREDIT] ref= part= code= acct="},
       "2024-03-01|12.00|CREDIT|"},
      {"Auto-detected: memo for description and reference",
       "Date,Memo,Value\n01/03/2024,hello,5\n02/03/2024,bye,-5\n",
       "Auto-detected",
       {"2024-03-01 500 CREDIT [hello] ref=hello part= code= acct=",
        "2024-03-02 -500 DEBIT [bye] ref=bye part= code= acct="},
       "2024-03-01|5|hello|hello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = Parse(c.file);
    EXPECT_EQ(r.Bank, c.bank);
    EXPECT_EQ(lines(r), c.rows);
    // An assertion rather than an expectation, because Rows[0] is read below.
    ASSERT_FALSE(r.Rows.empty());
    std::string_view t = c.firstHashText;
    std::vector<std::string> p;
    // Splits at each "|" and keeps empty pieces: "2024-03-05|450.00|RENT J SMITH|" yields a
    // fourth, empty part. Every firstHashText needs three bars, since p[3] is read without a
    // check.
    for (size_t at = 0;;) {
      size_t bar = t.find('|', at);
      p.emplace_back(t.substr(at, bar == std::string_view::npos ? bar : bar - at));
      if (bar == std::string_view::npos) break;
      at = bar + 1;
    }
    EXPECT_EQ(r.Rows[0].ImportHash, importHash(p[0], p[1], p[2], p[3]));
    // Read through a sink into the packed list: the same lines, hashes and file lines, none in Rows.
    PackedRows packed;
    // Parse normalises by itself, but ParseContent expects text that already is. Passing firstLine
    // on keeps the line numbers equal to those of the first parse.
    Content n = Normalise(c.file);
    Result s = ParseContent(n.text, n.firstLine, [&](Row&& row) { packed.Add(row); });
    EXPECT_TRUE(s.Rows.empty());
    // With a sink Rows stays empty, so RowCount is the only count the result carries.
    EXPECT_EQ(s.RowCount, r.Rows.size());
    EXPECT_EQ(s.Bank, r.Bank);
    // Stops here on a mismatch, as the loop indexes r.Rows and c.rows by the packed position.
    ASSERT_EQ(packed.size(), r.Rows.size());
    for (size_t i = 0; i < packed.size(); ++i) {
      const RowView v = packed[i];
      // Builds the same format as line() for a RowView; the two have to change together, because
      // both are compared with c.rows.
      EXPECT_EQ(std::string(v.Date) + " " + std::to_string(v.AmountCents) + " " + std::string(v.TxnType) + " [" +
                    std::string(v.Description) + "] ref=" + std::string(v.Reference) +
                    " part=" + std::string(v.Particulars) + " code=" + std::string(v.Code) +
                    " acct=" + std::string(v.OtherAccount),
                c.rows[i]);
      EXPECT_EQ(v.ImportHash, r.Rows[i].ImportHash);
      EXPECT_EQ(v.Line, r.Rows[i].Line);
    }
  }
}

// Messages are compared in full, so rewording one in the parser means changing it here. The cases
// cover three stages: nothing but white space, a bank recognised whose header or rows are
// unusable, and no known layout at all.
TEST(Layouts, Errors) {
  struct Case {
    std::string file, error;
  } cases[] = {
      {" \r\n\t", "Empty file"},
      {"Created date\nno header", "ASB: could not find header row"},
      {"Type,Details,Particulars\nx,y,z\n", "ANZ: missing Date or Amount column"},
      {"Type,Details,Particulars,Date,Amount\nx,y,z,,\n", "ANZ: no transactions found"},
      {"Account number,Other Party Name,Date\n", "Kiwibank: could not find Amount or Date column"},
      {"Date,Description,Amount\n", "No transactions found - the file only has a header row"},
      {"Date,Amount,Description\n",
       "Could not parse Commonwealth Bank (AU) CSV. Try uploading and mapping columns manually"},
      {"a,b\nc,d\n",
       "Unrecognised CSV format. Supported: ANZ, ASB, BNZ, Kiwibank, Westpac (NZ), Commonwealth Bank, NAB, Westpac, "
       "ANZ (AU), or our template. Different bank? Upload and map the columns manually"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.file), c.error) << c.file;
  // Layouts without usable lines but known columns give an empty result.
  EXPECT_TRUE(Parse("Date,Amount,Payee,This Party Account\n,,x,\n").Rows.empty());
}

// The day may have one digit but the month needs two: "5/03/2024" reads and "05/3/2024" does not.
// In the year-first forms both need two, and a time after the date makes the whole text
// unreadable.
TEST(Readers, DatesAndAmounts) {
  struct DateCase {
    std::string in, out;
  } dates[] = {{"5/03/2024", "2024-03-05"},
               {"05/03/2024", "2024-03-05"},
               {"05/03/24", "2024-03-05"},
               {"5/03/24", "2024-03-05"},
               {"2024-03-05", "2024-03-05"},
               {"2024/03/05", "2024-03-05"},
               {" 29/02/2024 ", "2024-02-29"},
               {"01/02/69", "1969-02-01"},
               {"01/02/68", "2068-02-01"},
               {"29/02/2023", ""},
               {"05/3/2024", ""},
               {"2024-3-5", ""},
               {"31/02/2024", ""},
               {"05/03/2024 10:15", ""},
               {"123/03/2024", ""},
               {"0000-01-01", ""},
               {"", ""}};
  for (const auto& d : dates) EXPECT_EQ(parseFlexDate(d.in), d.out) << d.in;
  EXPECT_EQ(parseISODate("2024-03-05"), "2024-03-05");
  // The strict reader refuses the day-first form that parseFlexDate accepts.
  EXPECT_EQ(parseISODate("05/03/2024"), "");

  // Commas go before anything is read, so "1.234,56" becomes 1.23456, which is 123 cents. The last
  // three cases sit on the 32-bit edge: 21474836.47 is the largest amount, one cent more is
  // refused, and the negative side reaches one cent further.
  struct AmountCase {
    std::string in;
    std::optional<std::int32_t> cents;
  } amounts[] = {{"1,234.56", 123456},
                 {"12.345", 1235},
                 {"-12.345", -1235},
                 {"0.125", 13},
                 {"1.005", 101},
                 {"1.234,56", 123},
                 {" -0.5 ", -50},
                 {"+3", 300},
                 {"$12.00", {}},
                 {"-$5", {}},
                 {"(12.00)", {}},
                 {"1e3", {}},
                 {"abc", {}},
                 {"", {}},
                 {"21474836.47", INT32_MAX},
                 {"21474836.48", {}},
                 {"-21474836.48", INT32_MIN}};
  for (const auto& a : amounts) EXPECT_EQ(dollarsToCents(a.in), a.cents) << a.in;
}

TEST(Readers, NumericAndColumnFinders) {
  // The dollar sign is removed before the minus, so "$-1,200.50" reads while "-$5" still has its
  // dollar sign and fails.
  for (const char* yes : {"$-1,200.50", "12", " 1e3 ", "+5", "inf"}) EXPECT_TRUE(isNumericish(yes)) << yes;
  for (const char* no : {"-$5", "", "$", "12 Main St", "Date"}) EXPECT_FALSE(isNumericish(no)) << no;
  auto recs = ReadRecords("a,b,c,d\n01/02/2024,12 Main St,$5,\nx,,6,\n");
  // Several candidates count as none, so the finder answers -1 instead of choosing one. Column a
  // drops out through "x"; "12 Main St" keeps b, because beginning with a number is enough here,
  // unlike in isNumericish.
  EXPECT_EQ(singleNumericColumn(recs), -1);  // b and d keep (empty cells keep a candidate)
  recs = ReadRecords("a,b,c\n01/02/2024,x,$5\n02/02/2024,,6\n");
  EXPECT_EQ(singleNumericColumn(recs), -1);  // 01/02/2024 begins with a number too
  recs = ReadRecords("a,b,c\nzz,x,$5\n02/02/2024,,6\n");
  // "zz" removes column a and "x" removes b, leaving c. The same "zz" leaves no date column
  // either.
  EXPECT_EQ(singleNumericColumn(recs), 2);
  EXPECT_EQ(singleDateColumn(recs), -1);
  recs = ReadRecords("a,b\n02/02/2024,6\n03/02/2024,x\n");
  EXPECT_EQ(singleDateColumn(recs), 0);
  // Blanks around a name are dropped and the later "Amount" replaces the earlier, but case counts:
  // "amount" is not found.
  Columns c({" Date ", "Amount", "Amount"});
  EXPECT_EQ(c["Date"], 0);
  EXPECT_EQ(c["Amount"], 2);
  EXPECT_EQ(c["amount"], -1);
}
