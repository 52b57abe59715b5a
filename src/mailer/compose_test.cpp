/*
 * Pins the exact text that the composing functions give, mostly by searching finished messages for
 * expected substrings. Message-IDs and boundaries are random, so for these the tests check only
 * length, ending and difference between two calls. The small functions are compared with whole
 * strings, and the message builders then show that the same pieces arrive in the right order and
 * layout. The link tests follow one rule from htmlLinks through plainPartFor into the messages
 * themselves. No test opens a connection or depends on another.
 */
#include "mailer/compose.h"

#include <gtest/gtest.h>

#include "runtime/encoding.h"

using namespace mailer;

namespace {
// The header block of a message, up to its empty line.
std::string headers(const std::string& m) { return m.substr(0, m.find("\r\n\r\n") + 2); }
}  // namespace

TEST(Compose, HeaderOrderAndEncodedWords) {
  // CR and LF each turn into a space, so the expected subject has two spaces before "line". Its 16
  // bytes still fit in one encoded word, which lets the test search for a single base64 string.
  Envelope e{"TallowBrook <mail@tb.example>", "ann@x.nz", "bo@y.nz", "ll@z.nz", "Kia ora \xC4\x81\r\nline", {}};
  std::string m = buildMixed(e, "<p>h</p>", "t", "", {});
  std::string h = headers(m);
  std::vector<std::string> order = {"Message-ID: <",
                                    "From: ",
                                    "To: ann@x.nz",
                                    "Cc: bo@y.nz",
                                    "Reply-To: ll@z.nz",
                                    "Subject: =?UTF-8?B?",
                                    "Date: ",
                                    "MIME-Version: 1.0",
                                    "Content-Type: multipart/mixed"};
  // Each search starts where the last header was found, so a header that is present but too early
  // fails as well as one that is missing.
  size_t at = 0;
  for (const auto& o : order) {
    size_t p = h.find(o, at);
    ASSERT_NE(p, std::string::npos) << o << "\n" << h;
    at = p;
  }
  EXPECT_EQ(h.find("List-Unsubscribe"), std::string::npos);
  // The subject's line break became a space inside the encoded word.
  EXPECT_NE(h.find(runtime::base64Encode("Kia ora \xC4\x81  line")), std::string::npos);

  Envelope u{"a@b.example", "c@d.example", {}, {}, "s", "https://ll.example.test/unsub/x.y"};
  h = headers(buildMessage(u, "body"));
  // One search string spans all three headers, so it also proves that nothing stands between them.
  EXPECT_NE(h.find("List-Unsubscribe: <https://ll.example.test/unsub/x.y>\r\nList-Unsubscribe-Post: "
                   "List-Unsubscribe=One-Click\r\nContent-Type: text/plain"),
            std::string::npos)
      << h;

  // A long non-ASCII subject is folded into encoded words cut between characters.
  std::string euros;
  // 100 characters of three bytes make 300 bytes, or 400 base64 characters, which forces the value
  // onto several lines.
  for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";
  std::string enc = encodeHeaderText(euros);
  EXPECT_NE(enc.find("\r\n =?UTF-8?B?"), std::string::npos);
  std::string back;
  // Each encoded word is decoded by itself, from after its "?B?" to the next "?=", so each must
  // hold complete base64. The joined results must give back the input without loss.
  for (size_t p = enc.find("?B?"); p != std::string::npos; p = enc.find("?B?", p + 1))
    back += *runtime::base64Decode(enc.substr(p + 3, enc.find("?=", p) - p - 3));
  EXPECT_EQ(back, euros);
}

TEST(Compose, MessageIDsAndBoundaries) {
  std::string a = generateMessageID("TallowBrook <mail@tb.example>"), b = generateMessageID("x@tb.example");
  // "<", 32 hex digits, "@", the ten characters of "tb.example" and ">" make 45.
  EXPECT_EQ(a.size(), 1 + 32 + 1 + 10 + 1);
  EXPECT_TRUE(a.ends_with("@tb.example>"));
  // The first 33 characters are "<" and the hex digits; the domains are equal and would prove
  // nothing.
  EXPECT_NE(a.substr(0, 33), b.substr(0, 33));
  EXPECT_TRUE(generateMessageID("noreply").ends_with("@tallowbrook.local>"));
  EXPECT_EQ(randomBoundaryID().size(), 16u);
  EXPECT_NE(randomBoundaryID(), randomBoundaryID());
}

TEST(Compose, AttachmentsAndLogo) {
  EXPECT_EQ(attachmentContentDisposition("lease 1.pdf"),
            "Content-Disposition: attachment; filename=\"lease 1.pdf\"\r\n");
  // Each two-byte é becomes a single "_", so the replacement goes by character, not by byte. In
  // the second form the space must be written %20.
  EXPECT_EQ(
      attachmentContentDisposition("R\xC3\xA9sum\xC3\xA9 1.pdf"),
      "Content-Disposition: attachment; filename=\"R_sum_ 1.pdf\"; filename*=UTF-8''R%C3%A9sum%C3%A9%201.pdf\r\n");
  // A quote is ASCII, yet it would end the quoted filename early, so it is replaced and the full
  // name follows.
  EXPECT_EQ(attachmentContentDisposition("a\"b"),
            "Content-Disposition: attachment; filename=\"a_b\"; filename*=UTF-8''a%22b\r\n");

  // 57 bytes fill exactly one line: 76 base64 characters and CRLF make 78. A 58th byte starts a
  // second line, padded to "eA==".
  EXPECT_EQ(base64Lines(std::string(57, 'x')).size(), 78u);
  EXPECT_EQ(base64Lines(std::string(58, 'x')), base64Lines(std::string(57, 'x')).substr(0, 78) + "eA==\r\n");
  EXPECT_EQ(base64Lines(""), "");

  Envelope e{"a@b.example", "c@d.example", {}, {}, "s", {}};
  // The related layout writes its logo part even when empty; the mixed one leaves it out.
  EXPECT_NE(buildHTMLWithLogo(e, "<p>h</p>", "t", "").find("Content-ID: <logo>"), std::string::npos);
  // The line break inside the second content type must come out as two spaces, so that "X: y"
  // can't become a header of its own.
  std::string mixed =
      buildMixed(e, "<p>h</p>", "t", "", {{"a.pdf", "application/pdf", "%PDF"}, {"b.txt", "text/plain\r\nX: y", "b"}});
  EXPECT_EQ(mixed.find("Content-ID: <logo>"), std::string::npos);
  EXPECT_LT(mixed.find("filename=\"a.pdf\""), mixed.find("filename=\"b.txt\""));
  EXPECT_NE(mixed.find("Content-Type: text/plain  X: y\r\n"), std::string::npos);
  EXPECT_NE(buildMixed(e, "<p>h</p>", "t", "PNG", {}).find("Content-ID: <logo>"), std::string::npos);
}

TEST(Compose, LooksHTMLAndPlainText) {
  // "<pre>" and "<pa>" share their first letters with "<p>", but only "<p>" or "<p " counts. Text
  // ahead of a tag also makes the body plain.
  struct Case {
    const char* body;
    bool html;
  } cases[] = {{"  <P>hi", true},     {"\n\t<!DOCTYPE html>", true},
               {"<html>", true},      {"<BODY>", true},
               {"<p class=x>", true}, {"<div>", true},
               {"<table>", true},     {"<span>x", false},
               {"<pre>x", false},     {"hi <p>x</p>", false},
               {"", false},           {"<pa>", false}};
  for (const auto& c : cases) EXPECT_EQ(looksHTML(c.body), c.html) << c.body;

  EXPECT_EQ(htmlToPlain("<p>a</p><p>b</p>"), "a\nb");
  // Four breaks in a row shrink to one empty line.
  EXPECT_EQ(htmlToPlain("a<br><br><br><br>b"), "a\n\nb");
  EXPECT_EQ(htmlToPlain("a<BR>b<Br>c"), "a\nbc");
  // References are decoded without the result being read as tags again: "&lt;b&gt;" ends as the
  // visible text "<b>".
  EXPECT_EQ(htmlToPlain("&lt;b&gt;x&lt;/b&gt; &amp; &#233;&#x101;"), "<b>x</b> & \xC3\xA9\xC4\x81");
  EXPECT_EQ(htmlToPlain("<html><head><title>T</title><style>p{}</style></head><body><p>Hi</p></body></html>"), "Hi");
  // A "<" that opens no tag is text and must survive.
  EXPECT_EQ(htmlToPlain("a <> b < c"), "a <> b < c");
  // Cells are parted by a space, while the end of the row and of the table together leave one
  // empty line.
  EXPECT_EQ(htmlToPlain("<h1>Rent</h1><table><tr><td>Paid</td><TD>$5</TD></tr></table>After"),
            "Rent\nPaid $5\n\nAfter");
}

// The text part carries every link of the HTML: a link's address follows its words, and a text
// that misses one is replaced by the plain form of the HTML.
TEST(Compose, LinksReachTheTextPart) {
  // The address is left out when the link's words already show it, with or without "mailto:". A
  // link around an image has no words, so its address stands alone, and a "#top" target is not
  // carried over.
  struct Case {
    const char* html;
    const char* plain;
  } cases[] = {
      {"<p><a href=\"https://x.test/q?a=1&amp;b=2\" style=\"color:red\">Answer</a></p>",
       "Answer (https://x.test/q?a=1&b=2)"},
      {"<p>See <A HREF='https://x.test/'>https://x.test/</A> now</p>", "See https://x.test/ now"},
      {"<p><a href=\"mailto:ann@x.test\">ann@x.test</a></p>", "ann@x.test"},
      {"<p><a href=\"mailto:ann@x.test\">Write to us</a></p>", "Write to us (mailto:ann@x.test)"},
      {"<div><a href=\"https://x.test/\"><img src=\"cid:logo\" alt=\"\"></a></div><p>Hi</p>", "https://x.test/\nHi"},
      {"<p><a href=\"#top\">Top</a> <a name=\"x\">x</a></p>", "Top x"},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlToPlain(c.html), c.plain) << c.html;

  // The first two links differ only in "&amp;" against "&", so they count as one after decoding.
  // "abbr" begins with the letter a but is no link, and a cid: address is skipped.
  EXPECT_EQ(htmlLinks(
                "<a href=\"https://a.test/?x=1&amp;y\">a</a><a href='https://a.test/?x=1&y'>b</a>"
                "<a id=k href=mailto:k@a.test>k</a><abbr href=\"https://no.test/\">n</abbr><a href=\"cid:x\">c</a>"),
            (std::vector<std::string>{"https://a.test/?x=1&y", "mailto:k@a.test"}));

  const std::string html =
      "<p>Hi Ann,</p><p><a href=\"https://x.test/r/1\">Answer</a> or <a href=\"mailto:jo@x.test\">Jo</a></p>";
  // For a mailto link the bare address in the text is enough, so this text comes back unchanged.
  EXPECT_EQ(plainPartFor(html, "Hi Ann,\nAnswer: https://x.test/r/1\nJo: jo@x.test"),
            "Hi Ann,\nAnswer: https://x.test/r/1\nJo: jo@x.test");
  // Missing links are added below an empty line, labelled with their words in the HTML; the given
  // text itself is kept.
  EXPECT_EQ(plainPartFor(html, "Hi Ann, please answer."),
            "Hi Ann, please answer.\n\nAnswer: https://x.test/r/1\nJo: jo@x.test");
  EXPECT_EQ(plainPartFor(html, "Hi Ann, see https://x.test/r/1"), "Hi Ann, see https://x.test/r/1\n\nJo: jo@x.test");
  // A text of blanks alone counts as empty.
  EXPECT_EQ(plainPartFor(html, " \n"), "Hi Ann,\nAnswer (https://x.test/r/1) or Jo (mailto:jo@x.test)");
  // Every layout sends the completed text part.
  const Envelope e{"a@x.test", "b@x.test", {}, {}, "S", {}};
  for (const std::string& m :
       {buildHTMLMessage(e, html, "t"), buildHTMLWithLogo(e, html, "t", ""), buildMixed(e, html, "t", "", {})}) {
    EXPECT_NE(m.find(base64Lines("t\n\nAnswer: https://x.test/r/1\nJo: jo@x.test")), std::string::npos);
  }
}
