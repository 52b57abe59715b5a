// What a reader of a mail would find broken in its words: a link of the HTML missing from the
// plain-text part, a greeting without its name or salutation, an amount or name left empty in the
// subject or a sentence ("Your rent payment of - 2 Kowhai Terrace"). The tests run every mail they
// receive through it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace mailer {

// One line per fault, naming the fault and the words around it; empty when the mail reads right.
// text is the plain-text part as sent; html the HTML part (empty for a plain mail).
std::vector<std::string> mailFaults(std::string_view subject, std::string_view html, std::string_view text);

// What a mail to a person must also have, read where every mail a test receives is checked: an
// opening greeting that names its reader ("Hi Ann," "Kia ora Ann Smith," near the top of the text
// part, or of the HTML part's text without one; "Hello," or "Hi there," name nobody), no date written
// as "YYYY-MM-DD" outside a link, and no duration of an hour or more written in minutes ("expires
// in 1440 minutes"). One line per fault, as mailFaults. A mail to an address that came without a
// name (Reader::Nameless) still opens with a greeting, one that names nobody.
enum class Reader { Named, Nameless };
std::vector<std::string> readerFaults(std::string_view subject, std::string_view html, std::string_view text,
                                      Reader reader = Reader::Named);

// The same for a whole message as this system composes it (RFC 5322, base64 text parts, subject
// in UTF-8 encoded words): its subject, HTML part and plain-text part read from raw.
std::vector<std::string> messageFaults(std::string_view raw);

// A mail's opening line: "Hi Ann," for the salutation "Hi" and the name "Ann"; "Hello," when the
// name is empty (never "Hi ," or a name without its salutation).
std::string greeting(std::string_view salutation, std::string_view name);

}  // namespace mailer
