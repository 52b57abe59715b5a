// The comparison rows of the public switching page.
#include "templates/public/switch.h"

namespace html {

void switchRow(Html& h, std::string_view feature, std::string_view traditional, std::string_view tallowbrook) {
  h.Markup("<tr class=\"border-b border-gray-100 last:border-0\">");
  h.Markup("<td class=\"py-3 pr-4 text-left font-medium text-gray-800\">").Text(feature).Markup("</td>");
  h.Markup("<td class=\"py-3 px-4 text-center text-gray-400\">").Text(traditional).Markup("</td>");
  h.Markup("<td class=\"py-3 pl-4 text-center font-medium text-indigo-600\">").Text(tallowbrook).Markup("</td></tr>");
}

}  // namespace html
