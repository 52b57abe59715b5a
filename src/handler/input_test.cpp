// The field reader: UTF-8, lengths, e-mail, sets, dates and money, from a form and from JSON.
#include "handler/input.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "handler/json_input.h"
#include "http/url.h"

using namespace handler;
using namespace handler::input;

// Each row gives raw bytes and whether they form valid UTF-8. The invalid rows cover different
// ways to fail: a byte that can start no sequence, overlong forms, a surrogate, a value past the
// last code point, a cut sequence and a stray continuation byte. The empty string counts as valid.
TEST(FieldInput, ValidUTF8) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"Māori ✓ 😀", true},
      {"Bad\xFF\xFE", false},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xE2\x9C", false},          // cut short
      {"\x80", false},              // a lone continuation byte
      {"\xF0\x9F\x98\x80", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidUTF8(c.text), c.valid) << c.text;
  // The letter ā takes two bytes but counts once, so length caps built on this count are in code
  // points.
  EXPECT_EQ(CountChars("Māori"), 5u);
}

// Every row runs one or more checks on a new Check and gives the field and message that must be
// left. An empty field and message mean that nothing was refused.
TEST(FieldInput, FirstRefusalNamesItsField) {
  const Field name{"full_name", "Full name", 5};
  const Field mail{"email", "E-mail", 254};
  const Field country{"country", "Country", 2};
  const Field when{"start_date", "Start date", 10};
  // The cap of 0 has no effect here: Cents compares a number with its bounds, and the bond rows
  // expect only range messages.
  const Field bond{"bond", "Bond", 0};
  struct Case {
    std::function<void(Check&)> run;
    std::string field, message;
  } cases[] = {
      {[&](Check& c) { c.Text(name, "Māori"); }, "", ""},  // five characters, seven bytes
      {[&](Check& c) { c.Text(name, "abcdef"); }, "full_name", "Full name: at most 5 characters, please."},
      {[&](Check& c) { c.Text(name, "Bad\xFF\xFE"); }, "full_name",
       "Full name: holds characters that could not be read. Please type it again."},
      {[&](Check& c) { c.Email(mail, "not-an-email"); }, "email",
       "E-mail: enter an e-mail address such as name@example.com."},
      {[&](Check& c) { c.Email(mail, ""); }, "", ""},
      {[&](Check& c) {
         // ATLANTIS has eight characters against a cap of 2, so the length refusal comes first and
         // the set is never mentioned.
         c.OneOf(country, "ATLANTIS", {"NZ", "AU"});
       },
       "country", "Country: at most 2 characters, please."},
      {[&](Check& c) {
         // AT fits the cap of 2, so this row gets as far as the set and is refused there, with the
         // choices listed in the order given.
         c.OneOf(country, "AT", {"NZ", "AU"});
       },
       "country", "Country: choose one of NZ, AU."},
      {[&](Check& c) { c.Date(when, "2026-02-30"); }, "start_date", "Start date: enter a date as YYYY-MM-DD."},
      {[&](Check& c) { c.Cents(bond, -5, 0, 100); }, "bond", "Bond cannot be negative."},
      {[&](Check& c) { c.Cents(bond, 10001, 0, 10000); }, "bond", "Bond must be at most $100."},
      // Only the first refusal is kept.
      {[&](Check& c) { c.Text(name, "abcdef").Date(when, "x"); }, "full_name",
       "Full name: at most 5 characters, please."},
  };
  for (const auto& c : cases) {
    // A Check keeps its first refusal for good, so sharing one between rows would carry an earlier
    // row's message into the later ones.
    Check check;
    c.run(check);
    EXPECT_EQ(check.refusal() ? check.refusal()->field : "", c.field) << c.message;
    EXPECT_EQ(check.refusal() ? check.refusal()->message : "", c.message);
  }
}

// The same kinds of value are read from a posted form and from a JSON body, and must come out
// normalised the same way. The last part checks how a refusal is written to a response.
TEST(FieldInput, FormAndJSONReadAlike) {
  const Field mail{"email", "E-mail", 254};
  const Field type{"type", "Type", 20};
  const Field amount{"amount", "Amount", 0};

  http::Request req;
  req.method = "POST";
  req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  req.body = "email=+Ann%40X.NZ+&type=+nz+&amount=%241%2C250.50";
  // Form keeps a reference to the request, so the request must outlive it.
  Form form(req);
  EXPECT_EQ(form.Email(mail), "ann@x.nz");
  EXPECT_EQ(form.OneOf(type, std::initializer_list<std::string_view>{"NZ", "AU"}, "", Form::Case::Upper), "NZ");
  // Bounds and result are in cents: $1,250.50 reads as 125050, under the maximum of 1000000, which
  // is $10,000.
  EXPECT_EQ(form.Money(amount, 0, 1'000'000), 125050);
  EXPECT_TRUE(form.ok());

  http::Request other;
  other.method = "POST";
  other.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  // Exponent notation is not an amount, so 1e3 is refused instead of being read as 1000.
  other.body = "amount=1e3";
  Form bad(other);
  EXPECT_EQ(bad.Money(amount, 0, 1'000'000), std::nullopt);
  EXPECT_EQ(bad.refusal()->message, "Amount: enter an amount such as 550 or $1,250.50.");

  // In JSON the amount is already a number of cents, and a null member reads as nothing, without a
  // refusal.
  nlohmann::json j = parseObject(R"({"email":" Ann@X.NZ ","amount":-5,"type":null})");
  JSON in(j);
  EXPECT_EQ(in.Email(mail), "ann@x.nz");
  EXPECT_EQ(in.OneOf(type, std::initializer_list<std::string_view>{"NZ"}), std::nullopt);
  // This has to come before the Cents call, which leaves a refusal because -5 is below the minimum
  // of 0.
  EXPECT_TRUE(in.ok());
  in.Cents(amount, 0, 100);
  ASSERT_TRUE(in.refusal());
  EXPECT_EQ(in.refusal()->field, "amount");

  // Two kinds of bad member: a fractional number is refused with a message for its field, while a
  // number where text belongs throws.
  nlohmann::json frac = parseObject(R"({"amount":1.5,"email":5})");
  JSON f(frac);
  f.Cents(amount, 0, 100);
  EXPECT_EQ(f.refusal()->message, "Amount: enter a whole number of cents.");
  EXPECT_THROW(f.Email(mail), BadJSON);  // a member of the wrong kind is a malformed body
  EXPECT_THROW(parseObject("[1]"), BadJSON);

  http::Response res;
  writeRefusal(res, {"start_date", "Start date: enter a date as YYYY-MM-DD."});
  EXPECT_EQ(res.status, 422);
  auto body = nlohmann::json::parse(res.body);
  EXPECT_EQ(body["field"], "start_date");
  EXPECT_EQ(body["error"], "Start date: enter a date as YYYY-MM-DD.");
}

// Control characters other than tab, CR and LF are refused in every text a form or a JSON body
// gives, whatever reader takes it, with the field's message.
TEST(FieldInput, ControlCharactersAreRefused) {
  const Field notes{"notes", "Notes", 200};
  const std::string message =
      "Notes: holds a control character that cannot be stored. Please type it again without it.";
  // The explicit length of 3 keeps the NUL inside the first string. The split literals end the hex
  // escape before the letter b; joined, \x01b would be the single byte 0x1B.
  struct Case {
    std::string text;
    bool refused;
  } cases[] = {
      {std::string("a\0b", 3), true},
      {"a\x01"
       "b",
       true},
      {"a\x1b[31m", true},
      {"a\x7f", true},
      {"a\xC2\x85"
       "b",
       true},  // U+0085, a C1 control
      {"line one\r\nline two\tend", false},
      {"\xC2\xA0non-breaking \xC2\xA9", false},  // U+00A0, U+00A9: not controls
  };
  for (const auto& c : cases) {
    Check check;
    check.Text(notes, c.text);
    EXPECT_EQ(check.refusal() ? check.refusal()->message : "", c.refused ? message : "") << http::QueryEscape(c.text);

    http::Request req;
    req.method = "POST";
    req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    req.body = "notes=" + http::QueryEscape(c.text) + "&email=" + http::QueryEscape("a@b.nz" + c.text.substr(1)) +
               "&type=" + http::QueryEscape(c.text.substr(1));
    Form form(req);
    form.Text(notes);
    EXPECT_EQ(!form.ok(), c.refused) << "form " << http::QueryEscape(c.text);
    for (const auto& other : {Field{"email", "E-mail", 254}, Field{"type", "Type", 20}}) {
      // A new Form for each reader keeps a refusal of one field from hiding the result of the
      // next.
      Form f(req);
      if (other.name == "email") f.Email(other);
      else f.OneOf(other, std::initializer_list<std::string_view>{"NZ"});
      // Only the refused rows are asserted here. The accepted texts are neither addresses nor NZ,
      // so these two readers would turn them down for other reasons.
      if (c.refused) {
        ASSERT_TRUE(f.refusal()) << other.name << " " << http::QueryEscape(c.text);
        EXPECT_EQ(f.refusal()->field, other.name);
      }
    }

    // The object is built directly because JSON text may not hold raw C0 characters inside a
    // string.
    nlohmann::json j = nlohmann::json::object({{"notes", c.text}});
    JSON in(j);
    in.Text(notes);
    EXPECT_EQ(!in.ok(), c.refused) << "json " << http::QueryEscape(c.text);
  }
}

// Row ids from a form: either case, lower-cased; anything else refused; and what a refused form
// draws back.
TEST(FieldInput, IDsAndWhatIsDrawnBack) {
  // The cap of 50 exceeds the 36 characters of a UUID, so the row whose last group has 11 digits
  // instead of 12 fails on its form, not its length. The \xFF row shows that unreadable bytes are
  // reported before the form of the id.
  const Field id{"tenancy_id", "Tenancy", 50};
  struct Case {
    std::string posted;
    std::optional<std::string> read;
    std::string message;
  } cases[] = {
      {"", std::nullopt, ""},
      {" 0A1B2C3D-0000-4000-8000-00000000000F ", "0a1b2c3d-0000-4000-8000-00000000000f", ""},
      {"castle", std::nullopt, "Tenancy: choose one from the list."},
      {"0a1b2c3d-0000-4000-8000-00000000000", std::nullopt, "Tenancy: choose one from the list."},
      {"\xFF", std::nullopt, "Tenancy: holds characters that could not be read. Please type it again."},
  };
  for (const auto& c : cases) {
    http::Request req;
    req.method = "POST";
    req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    // Encoding through Values lets the surrounding blanks and the \xFF byte reach the reader as
    // posted.
    http::Values v;
    v.Add("tenancy_id", c.posted);
    req.body = v.Encode();
    Form form(req);
    EXPECT_EQ(form.ID(id), c.read) << c.posted;
    EXPECT_EQ(form.refusal() ? form.refusal()->message : "", c.message) << c.posted;
  }
  EXPECT_EQ(AsTyped("Māori"), "Māori");
  // \xC3 needs a continuation byte and \x28 is not one. AsTyped then gives up the whole value,
  // where Shown would drop only the bad bytes.
  EXPECT_EQ(AsTyped("Fi\xC3\x28ne"), "");
}

// What a refused form shows again keeps its well-formed characters only; ids and whole numbers.
TEST(FieldInput, ShownIDsAndWholeNumbers) {
  // Dropped bytes leave nothing in their place: "Bad \xff\xfe name" keeps the blanks from both
  // sides, so two stand together.
  for (auto [typed, shown] : {std::pair<std::string, std::string>{"Ana", "Ana"},
                              {"Bad \xff\xfe name", "Bad  name"},
                              {"M\xC4\x81ori", "M\xC4\x81ori"},
                              {"cut \xE6\xB0", "cut "},
                              {"\xC0\xAF/", "/"},
                              {"\xED\xA0\x80x", "x"},
                              {"\xF0\x9F\x8F\xA0 home", "\xF0\x9F\x8F\xA0 home"}})
    EXPECT_EQ(Shown(typed), shown) << typed;

  http::Request req;
  req.method = "POST";
  req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  // With its blanks the id is 38 characters long against a cap of 36, so it is accepted only
  // because it is trimmed before it is measured.
  req.body = "id=+AAAAAAAA-0000-4000-8000-00000000000A+&n=45&big=181&odd=1e3&none=";
  const Field id{"id", "Property", 36}, n{"n", "Duration", 3}, big{"big", "Duration", 3}, odd{"odd", "Duration", 3},
      none{"none", "Property", 36};
  Form form(req);
  EXPECT_EQ(form.ID(id), "aaaaaaaa-0000-4000-8000-00000000000a");
  EXPECT_EQ(form.ID(none), std::nullopt);
  EXPECT_EQ(form.Whole(n, 15, 180), 45);
  EXPECT_EQ(form.Whole(none, 15, 180), std::nullopt);
  // Nothing may be refused up to here, including the empty value read both as an id and as a
  // number. The next read, 181 against a maximum of 180, leaves a refusal in this form.
  EXPECT_TRUE(form.ok());
  EXPECT_EQ(form.Whole(big, 15, 180), std::nullopt);
  EXPECT_EQ(form.refusal()->message, "Duration: enter a whole number from 15 to 180.");
  // The first form already holds the refusal for big, so odd needs its own. 1e3 fits the cap of 3
  // characters but is not all digits.
  Form other(req);
  EXPECT_EQ(other.Whole(odd, 15, 180), std::nullopt);
  EXPECT_EQ(other.refusal()->field, "odd");

  http::Request bad;
  bad.method = "POST";
  bad.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  bad.body = "id=12";
  Form notID(bad);
  EXPECT_EQ(notID.ID(id), std::nullopt);
  EXPECT_EQ(notID.refusal()->message, "Property: choose one from the list.");
}
