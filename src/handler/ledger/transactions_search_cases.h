// The transactions list's search box on either database: each text's pages, walked by their Older
// links, show exactly the lines the plain ILIKE statement over every line of the account finds, in
// the list's order, each once: short texts, common and rare ones, any case, LIKE's wildcards and
// quotes taken as typed, non-ASCII text, the reference, particulars and code, a line edited (found
// by its new text, not its old) and a line deleted. Another account's lines never show.
#pragma once
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "handler/search.h"
#include "http/url.h"
#include "ledger/ledger.h"
#include "store/store.h"

namespace ledgertest {

// scope runs a step in an account's scope as the application; list answers the body of a GET of
// the account a's transactions list at a path.
inline void SearchShowsWhatThePlainStatementFinds(
    const std::string& a, const std::string& b,
    const std::function<void(const std::string&, const std::function<void(store::Querier&)>&)>& scope,
    const std::function<std::string(const std::string&)>& list) {
  const auto add = [&](const std::string& owner, const std::string& date, const std::string& text,
                       std::optional<std::string> reference = std::nullopt,
                       std::optional<std::string> particulars = std::nullopt,
                       std::optional<std::string> code = std::nullopt) {
    ledger::NewLine line;
    line.TxnDate = date;
    line.Description = text;
    line.AmountCents = 45000;
    line.Reference = std::move(reference);
    line.Particulars = std::move(particulars);
    line.Code = std::move(code);
    std::string id;
    scope(owner, [&](store::Querier& q) { id = ledger::RecordLine(q, owner, line, ledger::Repeat::Store).value(); });
    return id;
  };
  // Ninety-five lines of one street over two months (three pages of it), among others.
  for (int i = 0; i < 95; ++i)
    add(a, fmt::format("2026-0{}-{:02}", 1 + i % 2, 1 + i % 28), fmt::format("RENT {} Rimu Cres", i));
  for (int i = 0; i < 30; ++i) add(a, fmt::format("2026-02-{:02}", 1 + i % 28), fmt::format("POWER BILL {}", i));
  add(a, "2026-02-10", "Ann Ngata rent");
  add(a, "2026-02-11", "ANN NGATA BOND");
  add(a, "2026-01-12", "payment ann ngata");
  add(a, "2026-02-13", "POWER 50% OFF");
  add(a, "2026-02-14", "code a_b here");
  add(a, "2026-02-15", "O'Brien plumbing");
  add(a, "2026-02-16", "Māori Land Trust");
  add(a, "2026-02-17", "MĀORI LAND");
  add(a, "2026-02-18", "Say \"hi\" there");
  add(a, "2026-02-19", "DIRECT CREDIT", "INV-778", "WEEKLY", "WK12");
  const std::string edited = add(a, "2026-02-20", "OLD TEXT zebra");
  const std::string deleted = add(a, "2026-02-21", "kiwifruit orchard");
  // The other account holds the same texts.
  for (const std::string text : {"RENT 1 Rimu Cres", "Ann Ngata rent", "INV-778 other", "quokka", "kiwifruit"})
    add(b, "2026-02-25", text);
  scope(a, [&](store::Querier& q) {
    ledger::LineEdit e;
    e.Description = "NEW TEXT quokka";
    ASSERT_TRUE(ledger::EditLine(q, a, edited, e));
    ASSERT_EQ(ledger::DeleteLine(q, a, deleted), ledger::Deleted::Done);
  });

  const auto plain = [&](const std::string& text) {
    std::vector<std::string> ids;
    scope(a, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT id::text FROM transactions WHERE owner_id = $1::uuid AND match_status <> 'ignored' AND "
          "(description ILIKE $2 ESCAPE '!' OR meta_reference ILIKE $2 ESCAPE '!' OR meta_particulars ILIKE $2 "
          "ESCAPE '!' OR meta_code ILIKE $2 ESCAPE '!') ORDER BY txn_date DESC, created_at DESC, id DESC",
          {a, handler::likeContains(text)});
      while (rows.Next()) {
        std::string id;
        rows.Scan(id);
        ids.push_back(store::NormalizeID(id));
      }
    });
    return ids;
  };
  const auto shown = [&](const std::string& text) {
    std::vector<std::string> ids;
    std::string path = "/app/transactions?q=" + http::QueryEscape(text);
    for (int page = 0; page < 10 && !path.empty(); ++page) {
      const std::string body = list(path);
      const std::string mark = "<tr class=\"hover:bg-gray-50\" id=\"txn-";
      for (size_t p = 0; (p = body.find(mark, p)) != std::string::npos; ++p)
        ids.push_back(store::NormalizeID(body.substr(p + mark.size(), 36)));
      path.clear();
      for (size_t p = 0; (p = body.find("href=\"/app/transactions?", p)) != std::string::npos; ++p) {
        std::string href = body.substr(p + 6, body.find('"', p + 6) - p - 6);
        if (href.find("before=") == std::string::npos) continue;
        for (size_t at; (at = href.find("&amp;")) != std::string::npos;) href.replace(at, 5, "&");
        path = href;
        break;
      }
    }
    return ids;
  };
  const std::vector<std::string> texts = {"a",          "ri",          "Rimu Cres", "rimu cres", "RENT 7", "ANN NGATA",
                                          "ann ngata",  "%",           "50%",       "_",         "a_b",    "'",
                                          "O'Brien",    "Māori",       "māori",     "MĀORI",     "\"hi\"", "\"",
                                          "INV-778",    "weekly",      "wk12",      "quokka",    "zebra",  "kiwifruit",
                                          "Rimu Cres!", "nothing here"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    const auto want = plain(text);
    EXPECT_EQ(shown(text), want);
  }
  // The fixture holds what the table means: the street over three pages, the edited line by its new
  // text only, the deleted line gone.
  EXPECT_EQ(plain("Rimu Cres").size(), 95u);
  EXPECT_EQ(plain("quokka").size(), 1u);
  EXPECT_TRUE(plain("zebra").empty());
  EXPECT_TRUE(plain("kiwifruit").empty());
}

}  // namespace ledgertest
