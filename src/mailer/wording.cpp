// The faults a reader would see in a mail's words (see wording.h).
#include "mailer/wording.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "mailer/compose.h"
#include "runtime/encoding.h"

namespace mailer {
namespace {

// The byte length does not change, so an offset found in the lowered copy also fits the original;
// minutesOverAnHour depends on that. The cast to unsigned char is needed because tolower is
// undefined for negative values.
std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result points into s, so the text behind s must outlive it. Dropping "\r" lets lines() split
// CRLF text at "\n" alone.
std::string_view trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Returns views into s, trimmed and without blank lines, so the first entry is the first line that
// holds any text.
std::vector<std::string_view> lines(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t start = 0; start <= s.size();) {
    size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) nl = s.size();
    std::string_view line = trim(s.substr(start, nl - start));
    if (!line.empty()) out.push_back(line);
    start = nl + 1;
  }
  return out;
}

// Counts the steps from blank to non-blank, so runs of blanks and blanks at either end add
// nothing.
size_t words(std::string_view s) {
  size_t n = 0;
  bool in = false;
  for (char c : s) {
    bool blank = c == ' ' || c == '\t';
    if (!blank && !in) ++n;
    in = !blank;
  }
  return n;
}

// The greetings a mail opens with, lower case; those that need a name after them come first.
constexpr std::string_view kNeedName[] = {"dear", "hi", "hey"};
// Words found here but not in kNeedName may stand alone: "Hello," passes checkGreeting where "Hi,"
// is a fault.
constexpr std::string_view kGreetings[] = {"dear",         "hi",        "hey",          "hello",
                                           "kia ora",      "g'day",     "good morning", "good afternoon",
                                           "good evening", "greetings", "welcome"};
constexpr std::string_view kSignOffs[] = {"regards", "thanks",   "thank you", "cheers", "sincerely",
                                          "best",    "ngā mihi", "nga mihi",  "warm",   "kind"};

// Takes low already in lower case. The character after the word must not be a letter or digit, so
// "hi" matches "hi," but not "hire".
bool startsWithWord(std::string_view low, std::string_view word) {
  if (!low.starts_with(word)) return false;
  if (low.size() == word.size()) return true;
  char c = low[word.size()];
  return !std::isalnum(static_cast<unsigned char>(c));
}

std::string quote(std::string_view where, std::string_view s) {
  return std::string(where) + ": \"" + std::string(s) + "\"";
}

// An opening line without the name it was written for ("Hi,", "Dear ,") or a name without its
// salutation ("Ann Smith,").
void checkGreeting(std::string_view where, const std::vector<std::string_view>& ls, std::vector<std::string>& out) {
  // This pass looks at every line, not only the opening one. For "Dear ," the rest after "dear" is
  // "," and the line is reported.
  for (std::string_view line : ls) {
    const std::string low = lowerASCII(line);
    for (std::string_view g : kNeedName) {
      if (!startsWithWord(low, g)) continue;
      std::string_view rest = trim(std::string_view(low).substr(g.size()));
      if (rest.empty() || rest.front() == ',' || rest.front() == '!')
        out.push_back(quote(std::string(where) + ": a greeting without its name", line));
    }
  }
  // This pass looks for a short line ending in a comma. "Ann Smith," has two words, no sign-off
  // and no greeting word, so it is reported.
  for (std::string_view line : ls) {
    if (!line.ends_with(',') || words(line) > 5) continue;
    const std::string low = lowerASCII(line);
    bool signOff = false;
    // The sign-off may stand anywhere in the line, so "With kind regards," is passed over and the
    // search goes on to the next line.
    for (std::string_view s : kSignOffs) signOff = signOff || low.find(s) != std::string::npos;
    if (signOff) continue;
    bool greeted = false;
    for (std::string_view g : kGreetings) greeted = greeted || startsWithWord(low, g);
    if (!greeted) out.push_back(quote(std::string(where) + ": a greeting without its salutation", line));
    break;  // only the mail's opening line of this shape is its greeting
  }
}

// Words around a value that was left empty: "payment of - 2 Kowhai Terrace", "Dear ,", "$ for",
// "()" and, in a subject, a separator at either end or two blanks in a row.
void checkEmptyValues(std::string_view where, std::string_view line, bool subject, std::vector<std::string>& out) {
  // Each fault returns from the function, so a line is reported at most once, for the first check
  // it fails.
  const std::string low = lowerASCII(line);
  auto fault = [&](std::string_view what) {
    out.push_back(quote(std::string(where) + ": " + std::string(what), line));
  };
  // In "payment of - 2 Kowhai Terrace" the word "of" starts at 8, q is 10 and r is 11, where a
  // dash followed by a blank shows the missing value. "of -5" passes because a digit follows the
  // dash.
  for (std::string_view w : {"of", "for", "to", "from", "at", "by", "with", "on"}) {
    for (size_t p = low.find(w); p != std::string::npos; p = low.find(w, p + 1)) {
      // Skips a match inside a longer word, such as the "to" that ends "photo"; the blank required
      // after the word rules out "for" in "form".
      if (p > 0 && std::isalnum(static_cast<unsigned char>(low[p - 1]))) continue;
      size_t q = p + w.size();
      if (q >= low.size() || low[q] != ' ') continue;
      size_t r = low.find_first_not_of(' ', q);
      if (r == std::string::npos) continue;
      char c = low[r];
      bool after = r + 1 >= low.size() || low[r + 1] == ' ';
      if ((c == '-' || c == ',' || c == '.') && after) return fault("a value missing after \"" + std::string(w) + "\"");
    }
  }
  if (line.find(" ,") != std::string_view::npos) return fault("a value missing before \",\"");
  for (size_t p = line.find('$'); p != std::string_view::npos; p = line.find('$', p + 1)) {
    // The end of the line counts as a blank, so a closing "$" is a fault. A minus or an opening
    // bracket may start a negative amount.
    char c = p + 1 < line.size() ? line[p + 1] : ' ';
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '(')
      return fault("an amount missing after \"$\"");
  }
  if (line.find("()") != std::string_view::npos || line.find("( )") != std::string_view::npos)
    return fault("empty brackets");
  // Kept to subjects because body lines may rightly end in a separator, as "Dear Ann," does.
  if (subject) {
    if (line.find("  ") != std::string_view::npos) return fault("two blanks where a value belongs");
    for (std::string_view sep : {"-", ":", "|", "\xe2\x80\x93", "\xe2\x80\x94", ","}) {
      if (line.starts_with(sep) || line.ends_with(sep)) return fault("a separator with nothing on one side");
    }
  }
}

// A greeting that names its reader within the first lines: a greeting word, then a name before
// the comma (or the line's end) that is not a word for nobody in particular.
bool greetsByName(const std::vector<std::string_view>& ls, bool nameless) {
  constexpr std::string_view kNobody[] = {"there", "all", "everyone", "team", "friend", "friends", "again"};
  // Only the first six non-blank lines are searched, so a greeting word deeper in the mail does
  // not count.
  const size_t upTo = std::min<size_t>(ls.size(), 6);
  for (size_t i = 0; i < upTo; ++i) {
    const std::string low = lowerASCII(ls[i]);
    for (std::string_view g : kGreetings) {
      if (!startsWithWord(low, g)) continue;
      std::string_view rest = std::string_view(low).substr(g.size());
      // Cuts the rest at the first punctuation mark: "hi ann, your lease" leaves "ann". Without
      // one the whole rest is taken.
      const size_t end = rest.find_first_of(",!.\n");
      rest = trim(rest.substr(0, end));
      // For a nameless reader the greeting word alone is enough, so "Hello," passes.
      if (nameless) return true;
      if (rest.empty()) continue;
      bool nobody = false;
      // The whole rest has to match, so "hi there" names nobody while "hi there ann" counts as a
      // name.
      for (std::string_view n : kNobody) nobody = nobody || rest == n;
      if (!nobody) return true;
    }
  }
  return false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text without its web addresses (a link may carry a date or a number of minutes).
std::string withoutLinks(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, 7, "http://") == 0 || s.compare(i, 8, "https://") == 0) {
      // A link ends at white space, "<", a double quote or ")". One blank takes its place so that
      // the text on either side does not run together.
      while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '<' && s[i] != '"' &&
             s[i] != ')')
        ++i;
      out += ' ';
      continue;
    }
    out += s[i++];
  }
  return out;
}

// "2026-12-20" standing alone (not inside a longer run of digits and dashes).
std::optional<std::string> isoDate(std::string_view s) {
  // Stopping ten characters before the end keeps every fixed offset below in range.
  for (size_t i = 0; i + 10 <= s.size(); ++i) {
    auto d = [&](size_t k) { return isDigit(s[i + k]); };
    // Only the shape is tested, not whether month and day exist.
    if (!(d(0) && d(1) && d(2) && d(3) && s[i + 4] == '-' && d(5) && d(6) && s[i + 7] == '-' && d(8) && d(9))) continue;
    // A digit, dash or letter in front means the match is part of something longer, such as a
    // reference number.
    if (i > 0 && (isDigit(s[i - 1]) || s[i - 1] == '-' || std::isalpha(static_cast<unsigned char>(s[i - 1])))) continue;
    // A letter right behind it also rules it out, so "2026-12-20T10:00" is not reported.
    if (i + 10 < s.size() && (isDigit(s[i + 10]) || std::isalpha(static_cast<unsigned char>(s[i + 10])))) continue;
    return std::string(s.substr(i, 10));
  }
  return std::nullopt;
}

// "1440 minutes", "90 mins": a number of 60 or more before a word for minutes.
std::optional<std::string> minutesOverAnHour(std::string_view s) {
  // The search runs on the lowered copy, but the returned piece is cut from s and keeps the mail's
  // own capitals.
  const std::string low = lowerASCII(s);
  for (size_t i = 0; i < low.size(); ++i) {
    // Starts only at the first digit of a number, so the 90 in "1.90 minutes" is not read by
    // itself.
    if (!isDigit(low[i]) || (i > 0 && (isDigit(low[i - 1]) || low[i - 1] == ',' || low[i - 1] == '.'))) continue;
    size_t j = i;
    long long n = 0;
    // A comma counts as part of the number only when a digit follows, so "1,440" reads as 1440.
    while (j < low.size() && (isDigit(low[j]) || (low[j] == ',' && j + 1 < low.size() && isDigit(low[j + 1])))) {
      // Digits stop adding once n reaches a million. That prevents overflow on long digit runs and
      // cannot change the test against 60.
      if (isDigit(low[j]) && n < 1000000) n = n * 10 + (low[j] - '0');
      ++j;
    }
    size_t k = j;
    while (k < low.size() && (low[k] == ' ' || low[k] == '-')) ++k;
    for (std::string_view unit : {"minutes", "minute", "mins", "min"}) {
      if (low.compare(k, unit.size(), unit) != 0) continue;
      const size_t after = k + unit.size();
      // A letter after the unit means another word, as in "60 mint".
      if (after < low.size() && std::isalpha(static_cast<unsigned char>(low[after]))) continue;
      // In "takes 1440 minutes" i is 6, j is 10, k is 11 and after is 18, which returns "1440
      // minutes". A smaller number only ends the unit loop, and the scan moves on to later
      // numbers.
      if (n >= 60) return std::string(s.substr(i, after - i));
      break;
    }
    // The character at j is no digit, so the loop's own increment past it misses no number.
    i = j;
  }
  return std::nullopt;
}

}  // namespace

// The greeting is judged once, on the text part or, when that is empty, on the HTML turned into
// plain text. Dates and minutes are looked for in the subject and in both parts, so the same slip
// can be reported more than once.
std::vector<std::string> readerFaults(std::string_view subject, std::string_view html, std::string_view text,
                                      Reader reader) {
  std::vector<std::string> out;
  const std::string plainOfHTML = html.empty() ? std::string() : htmlToPlain(html);
  // May point into plainOfHTML, which therefore has to live as long as body is used.
  const std::string_view body = text.empty() ? std::string_view(plainOfHTML) : text;
  if (!greetsByName(lines(body), reader == Reader::Nameless)) {
    const auto ls = lines(body);
    out.push_back(
        quote(reader == Reader::Nameless ? "text part: no greeting" : "text part: no greeting that names the reader",
              ls.empty() ? std::string_view() : ls.front()));
  }
  for (auto [where, part] : {std::pair<std::string_view, std::string_view>{"subject", subject},
                             {"text part", text},
                             {"HTML part", plainOfHTML}}) {
    // Links go first, so a date inside a web address is not reported. The name hides the function
    // words() within this loop.
    const std::string words = withoutLinks(part);
    if (auto d = isoDate(words)) out.push_back(quote(std::string(where) + ": a date written as year-month-day", *d));
    if (auto m = minutesOverAnHour(words))
      out.push_back(quote(std::string(where) + ": an hour or more written in minutes", *m));
  }
  return out;
}

// Joins the checks on the words themselves: a subject must exist, every link of the HTML must also
// stand in the text part, and both parts are read line by line for gaps. An empty result means no
// fault was found.
std::vector<std::string> mailFaults(std::string_view subject, std::string_view html, std::string_view text) {
  std::vector<std::string> out;
  const std::string_view subj = trim(subject);
  if (subj.empty()) out.push_back("subject: empty");
  else checkEmptyValues("subject", subj, true, out);
  for (const std::string& link : htmlLinks(html)) {
    std::string_view bare = link;
    if (bare.starts_with("mailto:")) bare.remove_prefix(7);
    if (text.find(bare) == std::string_view::npos) out.push_back("text part: no link to " + link);
  }
  const std::string plainOfHTML = html.empty() ? std::string() : htmlToPlain(html);
  for (auto [where, body] :
       {std::pair<std::string_view, std::string_view>{"text part", text}, {"HTML part", plainOfHTML}}) {
    if (body.empty()) continue;
    const auto ls = lines(body);
    // Runs once for each part, as each has its own opening line.
    checkGreeting(where, ls, out);
    for (std::string_view line : ls) checkEmptyValues(where, line, false, out);
  }
  return out;
}

// Takes the message apart by plain searches, not a full MIME parser, and passes subject, HTML and
// text to mailFaults. A part's headers are read from its Content-Type line onward, so its transfer
// encoding and disposition must come after that line to be noticed.
std::vector<std::string> messageFaults(std::string_view raw) {
  std::string subject, html, text;
  // The message's own header block: its Subject, unfolded, encoded words decoded.
  size_t headEnd = raw.find("\r\n\r\n");
  // Without a blank line headEnd is npos and the whole input is treated as headers.
  std::string_view head = raw.substr(0, headEnd);
  for (size_t at = 0; at < head.size();) {
    size_t nl = head.find("\r\n", at);
    if (nl == std::string_view::npos) nl = head.size();
    std::string_view line = head.substr(at, nl - at);
    at = nl + 2;
    if (!lowerASCII(line).starts_with("subject:")) continue;
    std::string value(line.substr(8));
    // A line that starts with a blank continues the Subject. Its line break is dropped but its
    // blank is kept, which separates the words of a folded plain subject.
    while (at < head.size() && (head[at] == ' ' || head[at] == '\t')) {
      nl = head.find("\r\n", at);
      if (nl == std::string_view::npos) nl = head.size();
      value += head.substr(at, nl - at);
      at = nl + 2;
    }
    // The search restarts from the front after each replacement. The marker is 10 characters long,
    // hence the offsets.
    for (size_t p = value.find("=?UTF-8?B?"); p != std::string::npos; p = value.find("=?UTF-8?B?")) {
      size_t end = value.find("?=", p + 10);
      if (end == std::string::npos) break;
      const auto decoded = runtime::base64Decode(value.substr(p + 10, end - p - 10));
      size_t next = end + 2;
      // Blanks between two encoded words are no text.
      size_t after = value.find_first_not_of(" \t", next);
      // Moving next to the following marker makes the replacement below swallow the blanks between
      // the two words.
      if (after != std::string::npos && value.compare(after, 10, "=?UTF-8?B?") == 0) next = after;
      value.replace(p, next - p, decoded.value_or(""));
    }
    subject = std::string(trim(value));
    break;
  }
  // Each text part: its headers, then its base64 lines up to the next boundary line.
  size_t at = 0;
  while ((at = raw.find("Content-Type: text/", at)) != std::string_view::npos) {
    // "Content-Type: text/" is 19 characters, so the subtype starts at at + 19.
    const bool isHTML = raw.compare(at + 19, 5, "html;") == 0, isPlain = raw.compare(at + 19, 6, "plain;") == 0;
    size_t body = raw.find("\r\n\r\n", at);
    if (body == std::string_view::npos) break;
    const std::string_view headers = raw.substr(at, body - at);
    const bool b64 = headers.find("Content-Transfer-Encoding: base64") != std::string_view::npos;
    const bool attached = headers.find("Content-Disposition: attachment") != std::string_view::npos;
    body += 4;
    size_t end = raw.find("\r\n--", body);
    if (end == std::string_view::npos) end = raw.size();
    // The next search starts behind this body, so a header quoted inside it is not taken for a new
    // part.
    at = end;
    // An attached text file is not part of what the mail says to its reader, so it is left out.
    if ((!isHTML && !isPlain) || attached) continue;
    std::string part;
    // Line breaks are removed only from base64, where they carry no text; otherwise they are kept
    // because lines() needs them.
    for (char c : raw.substr(body, end - body))
      if (!b64 || (c != '\r' && c != '\n')) part += c;
    (isHTML ? html : text) += b64 ? runtime::base64Decode(part).value_or("") : part;
  }
  return mailFaults(subject, html, text);
}

// " Ann\r\n Smith " with "Dear" gives "Dear Ann Smith,". If the name or the salutation comes out
// empty the result is "Hello,", which checkGreeting accepts but readerFaults accepts only for a
// nameless reader.
std::string greeting(std::string_view salutation, std::string_view name) {
  // A name kept with line breaks or runs of blanks still greets on one line.
  std::string n;
  // Blanks and control characters become one space, and none is added while n is empty, so the
  // name never starts with one.
  for (char c : name) {
    const bool blank = std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c));
    if (!blank) n += c;
    else if (!n.empty() && n.back() != ' ') n += ' ';
  }
  while (!n.empty() && n.back() == ' ') n.pop_back();
  const std::string_view s = trim(salutation);
  if (n.empty() || s.empty()) return "Hello,";
  return std::string(s) + " " + n + ",";
}

}  // namespace mailer
