// The contractor's new-job notice through the maintenance posts, with a real SMTP server on
// loopback; run on SQLite (new_job_notice_test.cpp) and PostgreSQL (new_job_notice_pg_test.cpp).
#pragma once
#include <gtest/gtest.h>
#include <algorithm>

#include "handler/maintenance/maintenance_cases.h"
#include "handler/tradies/new_job_notice.h"
#include "handler/tradies/tradie_invite.h"
#include "handler/tradies/tradies.h"
#include "http/url.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/encoding.h"
#include "runtime/log.h"

namespace mainttest {

// The cloud's settings with its mail going to srv.
inline void mailingTo(Env& e, const mailtest::SMTPServer& srv) {
  e.cfg.AppEnv = "prod";
  e.cfg.AppDomain = "tallowbrook.test";
  e.cfg.SMTPHost = "127.0.0.1";
  e.cfg.SMTPPort = srv.port();
  e.cfg.SMTPFrom = "noreply@tallowbrook.test";
  e.cfg.SecretKey = std::string(64, 'k');
}

inline void newJobNoticeCases(Env& e) {
  mailtest::SMTPServer srv;
  mailingTo(e, srv);
  handler::TradieNewJobMailer mailer(e.h);
  e.h.Tradies = &mailer;
  const std::string prop = runtime::New();
  e.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec("UPDATE owners SET full_name = 'Jane Smith' WHERE id = $1::uuid", {q.OwnerID()});
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, "
        "'12 Rata Street', 'Wellington')",
        {prop, q.OwnerID()});
  });
  auto contractor = [&](const std::string& name, const std::string& email) {
    std::string id = runtime::New();
    e.db->WithOwner(kA, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO tradies (id, owner_id, contact_type, full_name, email) VALUES ($1::uuid, $2::uuid, "
          "'Plumber', $3, NULLIF($4, ''))",
          {id, q.OwnerID(), name, email});
    });
    return id;
  };
  const std::string bob = contractor("Bob", "bob@example.test"), al = contractor("Al", "al@example.test");
  const std::string mute = contractor("Mute", "");
  // The log lines, as the background sends write them.
  std::mutex logMu;
  std::condition_variable logCV;
  std::string logged;
  logging::SetHook([&](logging::Level, const std::string& line) {
    std::lock_guard<std::mutex> l(logMu);
    logged += line + "\n";
    logCV.notify_all();
  });

  ASSERT_EQ(e.create(kA, {{"title", "Leaking tap"}, {"property_id", prop}, {"tradie_id", bob}}).status, 303);
  auto first = srv.deliveries(1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].Rcpts, std::vector<std::string>{"bob@example.test"});
  EXPECT_NE(first[0].Data.find("New maintenance job assigned to you - TallowBrook"), std::string::npos);
  // The one plain-text part, base64 after the headers.
  const std::string& data = first[0].Data;
  std::string clean;
  for (char c : data.substr(data.find("\r\n\r\n") + 4))
    if (c != '\r' && c != '\n') clean += c;
  const std::string body = runtime::base64Decode(clean).value_or("<not base64>");
  const std::string head =
      "Kia ora Bob,\n\nYou have a new maintenance job from a TallowBrook landlord (Jane Smith)\n\nLeaking tap\n"
      "12 Rata Street, Wellington\n\nView it on the tradie portal:\nhttps://apply.tallowbrook.test/tradie/jobs\n\n"
      "New to TallowBrook? Create your tradesperson account with this address:\n"
      "https://apply.tallowbrook.test/tradie/register?token=";
  EXPECT_EQ(body.substr(0, head.size()), head) << body;
  EXPECT_EQ(body.substr(body.size() - 15), "\n\n- TallowBrook") << body;
  // The sign-up link carries the contractor's address and name, signed.
  const size_t at = body.find("?token=") + 7;
  auto invite =
      handler::verifyTradieInviteToken(e.cfg.SecretKey,
                                       *http::Unescape(body.substr(at, body.find('\n', at) - at), true), e.h.clock());
  ASSERT_TRUE(invite);
  EXPECT_EQ(invite->email, "bob@example.test");
  EXPECT_EQ(invite->name, "Bob");

  // A, then B, then A again: three mails in all; saving with A again, clearing the assignee and a
  // contractor without an address send none.
  const std::string id = e.idOf("Leaking tap");
  auto save = [&](const std::string& tradie) {
    return e.update(kA, id, {{"title", "Leaking tap"}, {"property_id", prop}, {"tradie_id", tradie}}).status;
  };
  EXPECT_EQ(save(bob), 303);
  EXPECT_EQ(save(al), 303);
  EXPECT_EQ(save(bob), 303);
  EXPECT_EQ(save(""), 303);
  EXPECT_EQ(save(mute), 303);
  ASSERT_EQ(e.create(kB, {{"title", "Theirs"}, {"property_id", e.property(kB)}, {"tradie_id", bob}}).status, 200);
  EXPECT_EQ(srv.deliveries(3).size(), 3u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto all = srv.deliveries(3);
  ASSERT_EQ(all.size(), 3u);
  // The mails go out on the background pool, so they may arrive in any order: two for B (the
  // first assignment and the reassignment back), one for A.
  std::vector<std::string> rcpts;
  for (const auto& d : all) rcpts.insert(rcpts.end(), d.Rcpts.begin(), d.Rcpts.end());
  std::sort(rcpts.begin(), rcpts.end());
  EXPECT_EQ(rcpts, (std::vector<std::string>{"al@example.test", "bob@example.test", "bob@example.test"}));
  // Each mail sent is logged with the recipient masked, never in clear.
  {
    std::unique_lock<std::mutex> l(logMu);
    logCV.wait_for(l, std::chrono::seconds(10), [&] { return logged.find("a***@example.test") != std::string::npos; });
  }
  logging::SetHook(nullptr);
  std::lock_guard<std::mutex> l(logMu);
  EXPECT_NE(logged.find("sendTradieNewJobNotification: sent"), std::string::npos);
  EXPECT_NE(logged.find("b***@example.test"), std::string::npos);
  EXPECT_EQ(logged.find("bob@example.test"), std::string::npos);
  EXPECT_EQ(logged.find("al@example.test"), std::string::npos);
}

// The invitation: a contact that first gets an address is mailed the portal and its own sign-up
// link (HTML and text alike); a contact created without one, or whose address changes, is not.
inline void tradieInviteCases(Env& e) {
  mailtest::SMTPServer srv;
  mailingTo(e, srv);
  e.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec("UPDATE owners SET full_name = 'Jane Smith' WHERE id = $1::uuid", {q.OwnerID()});
  });
  auto save = [&](void (*fn)(handler::Handler&, http::Request&, http::Response&), const std::string& id,
                  const std::string& email) {
    return e.call(fn, kA, "POST", {{"contact_type_select", "Plumber"}, {"full_name", "Bob Ng"}, {"email", email}}, id);
  };
  ASSERT_EQ(save(handler::UITradieCreate, "", "").status, 303);  // no address: no mail
  const std::string bob = e.text("SELECT id::text FROM tradies WHERE full_name = 'Bob Ng'");
  ASSERT_EQ(save(handler::UITradieUpdate, bob, "Bob@Example.test").status, 303);  // the first address
  auto sent = srv.deliveries(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Rcpts, std::vector<std::string>{"Bob@Example.test"});  // as the landlord keeps it
  // Every base64 part of the message, decoded and joined.
  std::string all;
  for (size_t p = sent[0].Data.find("base64"); p != std::string::npos; p = sent[0].Data.find("base64", p + 6)) {
    const size_t start = sent[0].Data.find("\r\n\r\n", p);
    if (start == std::string::npos) break;
    const size_t end = sent[0].Data.find("--", start + 4);
    std::string clean;
    for (char c : sent[0].Data.substr(start + 4, end == std::string::npos ? std::string::npos : end - start - 4))
      if (c != '\r' && c != '\n') clean += c;
    all += "\n" + runtime::base64Decode(clean).value_or("");
  }
  EXPECT_NE(sent[0].Data.find("Subject: You have been added to a maintenance team on TallowBrook"), std::string::npos);
  EXPECT_NE(all.find("Kia ora Bob Ng,"), std::string::npos);
  EXPECT_NE(all.find("Jane Smith has added you"), std::string::npos);
  // Both links in both parts: the jobs, and the sign-up with the address inside.
  size_t jobs = 0, signUps = 0;
  for (size_t p = all.find("https://apply.tallowbrook.test/tradie/jobs"); p != std::string::npos;
       p = all.find("/tradie/jobs", p + 1))
    ++jobs;
  for (size_t p = all.find("/tradie/register?token="); p != std::string::npos;
       p = all.find("/tradie/register?token=", p + 1))
    ++signUps;
  EXPECT_GE(jobs, 2u);
  EXPECT_GE(signUps, 3u);  // the HTML's href and visible text, and the text part
  ASSERT_EQ(save(handler::UITradieUpdate, bob, "bob.new@example.test").status, 303);  // changed: none
  ASSERT_EQ(save(handler::UITradieCreate, "", "al@example.test").status, 303);        // created with one: one
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto later = srv.deliveries(2);
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[1].Rcpts, std::vector<std::string>{"al@example.test"});
}

}  // namespace mainttest
