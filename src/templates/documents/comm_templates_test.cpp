// The letter catalogue and the placeholder substitution.
#include "templates/documents/comm_templates.h"

#include <gtest/gtest.h>

using namespace html;

namespace {
// Checks the built-in letters from catalogue to finished text: lookup by slug, the wording per
// jurisdiction, and the filling of bracketed placeholders in bodies and subjects. Most filling
// tests start from fill(), which gives a letter a fixed tenant, address, landlord and a rent of
// 45050 cents, so that a test sets just the inputs it is about. fill() dereferences the lookup at
// once, so it must be given a slug the catalogue holds. Expected phrases and sizes are literals,
// so a change to a letter's wording has to be made here as well.
CommTemplateFillData fill(std::string_view slug) {
  CommTemplateFillData d;
  d.Template = *CommTemplateBySlug(slug);
  d.TenantName = "Aroha Smith";
  d.PropertyAddress = "12 Rata Street, Nelson";
  d.LandlordName = "Jo Bloggs";
  d.LandlordPhone = "021 555 0100";
  d.WeeklyRentCents = 45050;
  return d;
}
}  // namespace

TEST(CommTemplates, CatalogueOrderLookupAndTexts) {
  const auto& c = commTemplates();
  // This stops the test on failure because front() and back() below are undefined on an empty
  // vector.
  ASSERT_EQ(c.size(), 12u);
  EXPECT_EQ(c.front().Slug, "inspection-48h");
  EXPECT_EQ(c.back().Slug, "overdue-formal-s55");
  EXPECT_TRUE(CommTemplateBySlug("general"));
  EXPECT_FALSE(CommTemplateBySlug("General"));
  EXPECT_FALSE(CommTemplateBySlug("unknown"));
  int nzOnly = 0;
  for (const auto& t : c) {
    // The flag adds 0 or 1, and the sum is compared after the loop.
    nzOnly += t.NZOnly;
    // FillSubject replaces this placeholder, which is how the overdue notice's subject ends in "-
    // 12 Rata Street, Nelson" further down.
    EXPECT_NE(t.Subject.find(" - [Property Address]"), std::string::npos) << t.Slug;
    EXPECT_EQ(t.Body.find("\n\n\n"), std::string::npos) << t.Slug;
    EXPECT_NE(t.Body.back(), '\n') << t.Slug;
    // The loop variable is unsigned because a signed char would hold bytes from 128 up as negative
    // numbers, and they would pass the comparison.
    for (unsigned char ch : t.Body) EXPECT_LT(ch, 128) << t.Slug;
  }
  // The two New Zealand notices, and the viewing requests, which state its rule that viewings need
  // the tenant's consent.
  EXPECT_EQ(nzOnly, 4);
  // The long bodies as written: the notice gained "notice date" (+7) and its incident's "Date2" (+1).
  EXPECT_EQ(CommTemplateBySlug("anti-social-notice")->Body.size(), 848u + 8u);
  // Sizes are in bytes, which equal characters here since the loop above holds the bodies to
  // ASCII. Adding or dropping a single character fails the check.
  EXPECT_EQ(CommTemplateBySlug("viewing-request-sale")->Body.size(), 855u);
  EXPECT_EQ(CommTemplateBySlug("viewing-request-reletting")->Body.size(), 808u);
  EXPECT_NE(CommTemplateBySlug("rent-increase-confirm")->When.find("60-day"), std::string::npos);
}

// Each jurisdiction's library: only the letters whose law applies there, each stating its own
// periods and statute and no other's.
TEST(CommTemplates, EachJurisdictionsOwnLetters) {
  // Only the number of letters is compared for New Zealand; its wording is sampled by the title
  // check at the end of the test.
  ASSERT_EQ(commTemplatesFor(jurisdiction::GetByCode("NZ")).size(), commTemplates().size());
  const struct {
    const char* code;
    const char* inspectionTitle;
    const char* entry;    // the inspection letter's period
    const char* repairs;  // "" where no repair-entry figure is held: the letter is not offered
    const char* rentNotice;
  } cases[] = {
      {"QLD", "7-Day Inspection Notice", "7 days", "48 hours", "2 months"},
      {"NSW", "7-Day Inspection Notice", "7 days", "48 hours", "60 days"},
      {"VIC", "7-Day Inspection Notice", "7 days", "24 hours", "60 days"},
      {"WA", "7-Day Inspection Notice", "7 days", "72 hours", "60 days"},
      {"NT", "7-Day Inspection Notice", "7 days", "24 hours", "30 days"},
      {"ACT", "7-Day Inspection Notice", "7 days", "", "56 days"},
  };
  for (const auto& c : cases) {
    // The same expectations run for six jurisdictions, so the code is added to failure messages to
    // tell which one failed.
    SCOPED_TRACE(c.code);
    const jurisdiction::Config& rules = jurisdiction::GetByCode(c.code);
    const auto letters = commTemplatesFor(rules);
    // The texts are joined so that one search covers the whole library. The line breaks keep the
    // end of one text and the start of the next from forming a phrase that neither contains.
    std::string all;
    for (const auto& t : letters) {
      EXPECT_FALSE(t.NZOnly) << t.Slug;
      all += t.Title + "\n" + t.When + "\n" + t.Body + "\n";
    }
    // The inspection phrase is searched for in full because "48 hours" alone is a proper repair
    // period in QLD and NSW.
    for (const char* nz : {"s.48", "s.55", "48 hours' notice of an inspection", "Residential Tenancies Act 1986",
                           "60-day", "Consent is required"})
      EXPECT_EQ(all.find(nz), std::string::npos) << nz;
    auto inspection = CommTemplateFor("inspection-48h", rules);
    // The lines below dereference the letter, so the test must stop here when there is none.
    ASSERT_TRUE(inspection);
    EXPECT_EQ(inspection->Title, c.inspectionTitle);
    EXPECT_TRUE(inspection->OwnTexts);
    // The sentence is matched whole, so that statute and period are checked together. For QLD it
    // must read "at least 7 days' written notice" after the name of the configuration's own act.
    EXPECT_NE(inspection->Body.find("Under the " + rules.PrimaryLegislation + ", I am required to give you at least " +
                                    std::string(c.entry) + "' written notice"),
              std::string::npos)
        << inspection->Body;
    // The limit is read from the configuration, not from the table above, so the letter has to
    // quote that text unchanged.
    EXPECT_NE(inspection->When.find(rules.InspectionLimit), std::string::npos);
    auto repairs = CommTemplateFor("entry-repairs-24h", rules);
    // An empty string starts with its terminating zero, so the ACT row expects no letter, while
    // "48 hours" expects one.
    EXPECT_EQ(repairs.has_value(), *c.repairs != 0);
    if (repairs) {
      EXPECT_NE(repairs->Body.find("at least " + std::string(c.repairs) + " before entry"), std::string::npos);
    }
    EXPECT_NE(CommTemplateFor("rent-increase-confirm", rules)->When.find(c.rentNotice), std::string::npos);
    // These slugs are in the catalogue, so the lookup has to refuse them for the jurisdiction and
    // not merely fail to find them.
    for (const char* gone : {"anti-social-notice", "overdue-formal-s55", "viewing-request-sale"})
      EXPECT_FALSE(CommTemplateFor(gone, rules)) << gone;
    EXPECT_TRUE(CommTemplateFor("general", rules));
  }
  // New Zealand's letters are the catalogue's own.
  EXPECT_EQ(CommTemplateFor("inspection-48h", jurisdiction::GetByCode("NZ"))->Title, "48-Hour Inspection Notice");
}

TEST(CommTemplates, TimesAndText) {
  // Hours 0 and 12 both print as 12 and differ only in a.m. and p.m.; from 13 on, 12 is taken off,
  // so 23:15 becomes 11:15 p.m. Seconds are dropped.
  struct {
    const char *in, *out;
  } cases[] = {{"09:05", "9:05 a.m."},  {"12:00", "12:00 p.m."}, {"00:30", "12:30 a.m."}, {"00:00", "12:00 a.m."},
               {"11:59", "11:59 a.m."}, {"12:30", "12:30 p.m."}, {"13:05", "1:05 p.m."},  {"14:30:00", "2:30 p.m."},
               {"23:15", "11:15 p.m."}, {"10:00", "10:00 a.m."}, {"9:30", "9:30"},        {"", ""}};
  for (auto& c : cases) EXPECT_EQ(fmtTime12h(c.in), c.out) << c.in;
  // The value is not scanned again for the same placeholder.
  EXPECT_EQ(replaceAll("a[X]b[X]", "[X]", "[X][X]"), "a[X][X]b[X][X]");
  // Positions count from 0, and a part that does not occur gives -1.
  EXPECT_EQ(indexOf("abc", "c"), 2);
  EXPECT_EQ(indexOf("abc", "d"), -1);
  EXPECT_EQ(minInspectionDate("2025-03-04"), "2025-03-06");
  // 2024 is a leap year, so the two days are 29 February and 1 March.
  EXPECT_EQ(minInspectionDate("2024-02-28"), "2024-03-01");
  // The sum has to carry into the next month and the next year.
  EXPECT_EQ(minInspectionDate("2025-12-31"), "2026-01-02");
}

TEST(CommTemplates, FillEveryLetter) {
  struct Case {
    const char* slug;
    // Each pair names a string field by pointer to member and gives its value, so one table can
    // set different inputs for each letter. The type admits only std::string fields, which is why
    // the overdue amount is set in the loop.
    std::vector<std::pair<std::string CommTemplateFillData::*, const char*>> in;
    std::vector<const char*> contains;
    // The exact list of placeholders that must remain, in body order; an empty list means the
    // letter is complete.
    std::vector<std::string> unfilled;
  };
  using F = CommTemplateFillData;
  // Dates go in as year-month-day and come out as day/month/year: "2025-03-06" gives 06/03/2025,
  // while "Saturdays" is kept as typed. Several letters have a second row that leaves an input out
  // or gives one out of range: notice number "4" is not accepted, so "[1/2/3]" stays.
  const std::vector<Case> cases = {
      {"inspection-48h",
       {{&F::ExtraDate, "2025-03-06"}, {&F::ExtraTime, "09:05"}},
       {"Dear Aroha Smith,", "Date: 06/03/2025\nTime: 9:05 a.m.", "Kind regards,\nJo Bloggs"},
       {}},
      {"inspection-48h", {{&F::ExtraDate, "2025-03-06"}}, {}, {"[Time]"}},
      {"maintenance-ack",
       {{&F::ExtraDetail, "the leaking tap"}},
       {"regarding the leaking tap.", "immediately on 021 555 0100."},
       {}},
      {"maintenance-scheduled",
       {{&F::ExtraDetail, "hot water"}, {&F::ExtraDate, "2025-03-04"}, {&F::ExtraTime, "14:30"}, {&F::TradieID, "t1"}},
       {"Tradesperson: Sam Lee (Lee Plumbing)\nDate: 04/03/2025\nTime: 2:30 p.m."},
       {}},
      {"maintenance-scheduled",
       {{&F::ExtraDetail, "x"}, {&F::ExtraDate, "2025-03-04"}, {&F::ExtraTime, "14:30"}},
       {},
       {"[Tradesperson Name]"}},
      {"rent-increase-confirm",
       {{&F::ExtraDate, "2025-04-01"}},
       {"takes effect from 01/04/2025.", "The new rent amount is $450.50 per week"},
       {}},
      {"general",
       {{&F::ExtraMessage, "The gutters are cleaned on Friday."}},
       {"Dear Aroha Smith,\n\nThe gutters are cleaned on Friday.\n\nIf you have"},
       {}},
      {"general", {}, {}, {"[Your message here]"}},
      {"lease-renewal",
       {{&F::ExtraDate, "2025-06-30"}},
       {"tenancy at 12 Rata Street, Nelson is due to end on 30/06/2025."},
       {}},
      {"overdue-informal",
       {{&F::ExtraDate, "2025-03-04"}},
       {"due on 04/03/2025 for $450.50 has not yet been received."},
       {}},
      {"entry-repairs-24h",
       {{&F::ExtraDetail, "the roof"}, {&F::ExtraDate, "2025-03-05"}, {&F::ExtraTime, "08:00"}},
       {"work on the roof.", "Proposed date: 05/03/2025\nProposed time: 8:00 a.m."},
       {}},
      {"anti-social-notice",
       {{&F::ExtraDate, "2025-03-04"},
        {&F::ExtraDate2, "2025-03-01"},
        {&F::ExtraTime, "23:30"},
        {&F::ExtraDetail, "Loud party"},
        {&F::ExtraNoticeNo, "2"}},
       {"Date of notice: 04/03/2025", "property on 01/03/2025 at approximately 11:30 p.m.", "This is notice 2 within"},
       {}},
      {"anti-social-notice",
       {{&F::ExtraDate, "2025-03-04"}, {&F::ExtraTime, "23:30"}, {&F::ExtraDetail, "x"}, {&F::ExtraNoticeNo, "4"}},
       {},
       {"[Date2]", "[1/2/3]"}},
      {"viewing-request-sale",
       {{&F::ExtraDate, "2025-03-08"}, {&F::ExtraDate2, "2025-03-09"}, {&F::ExtraTime, "10:00"}},
       {"Option 1: 08/03/2025 at 10:00 a.m.\nOption 2: 09/03/2025 at 10:00 a.m.", "Jo Bloggs\n021 555 0100"},
       {}},
      {"viewing-request-reletting",
       {{&F::ExtraDate, "2025-04-30"}, {&F::ExtraDate2, "Saturdays"}, {&F::ExtraTime, "10:00"}},
       {"coming to an end on 30/04/2025.", "Proposed day/time window: Saturdays at 10:00 a.m."},
       {}},
      {"overdue-formal-s55",
       {{&F::ExtraDate, "2025-03-04"}, {&F::ExtraNoticeNo, "1"}, {&F::OverdueDates, "18/02/2025 to 03/03/2025"}},
       {"Date of notice: 04/03/2025", "Rent amount due: $450.50 per week",
        "Dates for which rent is overdue: 18/02/2025 to 03/03/2025\nAmount of overdue rent: $901"},
       {}},
      {"overdue-formal-s55",
       {{&F::ExtraDate, "2025-03-04"}, {&F::ExtraNoticeNo, "1"}},
       {},
       {"[overdue dates]", "[overdue amount]"}},
  };
  for (const Case& c : cases) {
    // The data is built anew for each case, so that no input carries over from the case before.
    F d = fill(c.slug);
    // The wanted tradesperson is second, so taking the first would fail. The case without a
    // TradieID shows that a filled list alone does not fill the name.
    d.Tradies = {{"t0", "Ann Vo", std::string()}, {"t1", "Sam Lee", "Lee Plumbing"}};
    // Set for every case on purpose: the overdue notice without OverdueDates must keep "[overdue
    // amount]" even though 90100 cents are known. With the dates it prints $901.
    d.OverdueCents = 90100;
    for (auto& [field, value] : c.in) d.*field = value;
    const std::string body = FillTemplateBody(d);
    for (const char* want : c.contains)
      EXPECT_NE(body.find(want), std::string::npos) << c.slug << ": " << want << "\n" << body;
    // Comparing the whole list catches a placeholder left behind as well as one filled when its
    // input was missing.
    EXPECT_EQ(UnfilledFields(body), c.unfilled) << c.slug << "\n" << body;
  }
}

TEST(CommTemplates, StaticFillsSubjectAndFieldScans) {
  CommTemplateFillData empty;
  empty.Template = *CommTemplateBySlug("inspection-48h");
  // Without tenancy data the names vanish rather than stay in brackets.
  EXPECT_EQ(UnfilledFields(FillTemplateBody(empty)), (std::vector<std::string>{"[Date]", "[Time]"}));
  EXPECT_EQ(FillTemplateBody(empty).substr(0, 6), "Dear ,");
  CommTemplateFillData noRent = fill("overdue-informal");
  // A rent of 0 counts as unknown, so the placeholder stays and no "$0" is printed.
  noRent.WeeklyRentCents = 0;
  noRent.ExtraDate = "2025-03-04";
  EXPECT_EQ(UnfilledFields(FillTemplateBody(noRent)), std::vector<std::string>{"[Weekly Rent]"});
  CommTemplateFillData odd = fill("overdue-informal");
  // Text that cannot be read as a date goes into the letter as typed.
  odd.ExtraDate = "4 March";
  EXPECT_NE(FillTemplateBody(odd).find("due on 4 March for"), std::string::npos);

  CommTemplateFillData live = fill("maintenance-scheduled");
  // The date is set so that the check below means something: the preview body must keep "[Date]"
  // even when a value is known.
  live.ExtraDate = "2025-03-04";
  const std::string raw = templateBodyWithStaticFills(live);
  EXPECT_NE(raw.find("Dear Aroha Smith,"), std::string::npos);
  EXPECT_NE(raw.find("Date: [Date]"), std::string::npos);

  CommTemplateFillData s = fill("overdue-formal-s55");
  EXPECT_EQ(FillSubject(s), "Notice of Overdue Rent - 12 Rata Street, Nelson");
  // CR and LF each become a space, hence the two spaces in the result.
  s.Template.Subject = "Hi [Tenant Name]\r\nabout [Date]";
  EXPECT_EQ(FillSubject(s), "Hi Aroha Smith  about [Date]");
  s.Template.Subject = "";
  s.Template.Title = "Gutters";
  EXPECT_EQ(FillSubject(s), "Gutters - 12 Rata Street, Nelson");

  EXPECT_EQ(UnfilledFields("[Your message here]\n[1/2/3] and [1/2/3]"),
            (std::vector<std::string>{"[Your message here]", "[1/2/3]", "[1/2/3]"}));
  // The first bracket is given up at the line break. On the next line a match runs from the first
  // "[" to the nearest "]", which gives "[[x]", and an empty pair counts too.
  EXPECT_EQ(UnfilledFields("a [open\nb [[x] c []"), (std::vector<std::string>{"[[x]", "[]"}));
  // The count follows the highest number and not how many placeholders there are, so "[Date3]"
  // alone gives 3. It still does not count as the plain date that bodyHasDate looks for.
  EXPECT_EQ(bodyDateCount("x [Date3]"), 3);
  EXPECT_FALSE(bodyHasDate("x [Date3]"));
  EXPECT_EQ(bodyDateCount("[due date]"), 1);
  EXPECT_EQ(bodyDateCount("none"), 0);
  // "[due date]" decides the label although "[end date]" stands first, so the order of the checks
  // matters and not the position in the body.
  EXPECT_EQ(datePlaceholderKey("[end date] [due date]", 1), "ll.templates.date_due");
  EXPECT_EQ(datePlaceholderKey("[Date]", 1), "ll.templates.date_default");
  EXPECT_EQ(datePlaceholderKey("[Date]", 2), "ll.templates.date_n");
  EXPECT_TRUE(bodyHasDetail("[issue description]"));
  EXPECT_TRUE(bodyHasMessage(CommTemplateBySlug("general")->Body));
  EXPECT_TRUE(bodyHasNoticeNo(CommTemplateBySlug("anti-social-notice")->Body));
}
