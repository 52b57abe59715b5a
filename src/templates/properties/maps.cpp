// The neighbourhood map: markup and data attributes from the server, the map built by Leaflet.
#include "templates/properties/maps.h"

#include <charconv>
#include <cmath>

#include "templates/components.h"
#include "templates/helpers.h"

namespace html {
namespace {

// The shortest decimal text that reads back to the same double.
std::string shortest(double v) {
  // The shortest text of a double takes at most 24 characters, so 32 leave room and the error code
  // is not checked. to_chars writes no terminating null, hence the length taken from r.ptr. It
  // also ignores the locale, so the decimal sign is a point, as JSON requires: -36.8485 gives
  // "-36.8485".
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

void jsonString(std::string& out, std::string_view s) {
  out += '"';
  // The unsigned type matters: with a signed char, UTF-8 bytes would be negative and be taken for
  // control characters below.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Runs as soon as it is reached and does nothing if the box or Leaflet is absent. Unreadable pins
// count as none, so the map still shows the home marker. Names go into tooltips as text nodes,
// because Leaflet treats a plain string there as HTML.
constexpr std::string_view kMapScript =
    "(function(){var el=document.getElementById('tb-map');if(!el||!window.L)return;"
    "var lat=parseFloat(el.dataset.lat),lng=parseFloat(el.dataset.lng);"
    "var map=L.map(el).setView([lat,lng],15);"
    "L.tileLayer(el.dataset.tileUrl,{maxZoom:19,attribution:el.dataset.attribution}).addTo(map);"
    "L.circleMarker([lat,lng],{radius:11,color:'#fff',weight:3,fillColor:'#ff2424',fillOpacity:1})"
    ".bindTooltip(document.createTextNode(el.dataset.hereLabel)).addTo(map);"
    "var pins=[];try{pins=JSON.parse(el.dataset.pins)||[];}catch(e){pins=[];}"
    "pins.forEach(function(p){L.circleMarker([p.lat,p.lng],{radius:7,color:'#fff',weight:2,fillColor:p.color,"
    "fillOpacity:1}).bindTooltip(document.createTextNode(p.name)).addTo(map);});})();";

// Defines tbInitPortfolioMap only: a map built while its box is hidden has no size and stays grey.
constexpr std::string_view kPortfolioScript =
    "window.tbInitPortfolioMap=function(){var el=document.getElementById('tb-portfolio-map');if(!el||!window.L)return;"
    "if(el._tbMap){el._tbMap.invalidateSize();return;}"
    "var pins=[];try{pins=JSON.parse(el.dataset.pins)||[];}catch(e){pins=[];}"
    "if(!Array.isArray(pins)||!pins.length)return;"
    "var map=L.map(el);el._tbMap=map;"
    "L.tileLayer(el.dataset.tileUrl,{maxZoom:19,attribution:el.dataset.attribution}).addTo(map);"
    "var pts=[];pins.forEach(function(p){var m=L.circleMarker([p.lat,p.lng],{radius:9,color:'#fff',weight:2,"
    "fillColor:'#ff2424',fillOpacity:1}).bindTooltip(document.createTextNode(p.label)).addTo(map);"
    "if(p.url)m.on('click',function(){window.location.href=p.url;});pts.push([p.lat,p.lng]);});"
    "if(pts.length===1)map.setView(pts[0],15);else map.fitBounds(pts,{padding:[40,40],maxZoom:16});"
    "map.invalidateSize();};";

}  // namespace

// Used for both the legend dots and the map pins, so the two agree. "ece" gives "#06b6d4"; a
// category not in the table gets the same grey as "aged_care".
std::string amenityPinColor(std::string_view category) {
  static const std::pair<std::string_view, std::string_view> kColors[] = {
      {"school", "#3b82f6"},       {"ece", "#06b6d4"},     {"supermarket", "#22c55e"},
      {"pharmacy", "#ec4899"},     {"doctor", "#f97316"},  {"hospital", "#a855f7"},
      {"transit_stop", "#eab308"}, {"airport", "#84cc16"}, {"aged_care", "#64748b"},
  };
  for (const auto& [c, color] : kColors)
    if (c == category) return std::string(color);
  return "#64748b";
}

// Flattens the sections into one JSON array for kMapScript, which reads lat, lng, name and color.
// One item in a "school" section gives
// [{"lat":-36.85,"lng":174.76,"name":"...","color":"#3b82f6"}].
std::string neighbourhoodPinsJSON(const std::vector<NeighbourhoodSection>& sections) {
  std::string out = "[";
  bool any = false;
  for (const auto& s : sections) {
    std::string color = amenityPinColor(s.Category);
    for (const auto& it : s.Items) {
      // A zero in either coordinate counts as having no position, and only that item is skipped.
      if (it.Lat == 0 || it.Lng == 0) continue;
      // JSON has no way to write NaN or infinity. One such value drops the whole list, including
      // pins already written. NaN is not equal to 0, so it gets past the test above.
      if (!std::isfinite(it.Lat) || !std::isfinite(it.Lng)) return "[]";
      // The comma goes before each pin except the first one written, not the first one looked at,
      // so skipped items leave no stray comma.
      if (any) out += ',';
      any = true;
      out += "{\"lat\":" + shortest(it.Lat) + ",\"lng\":" + shortest(it.Lng) + ",\"name\":";
      jsonString(out, it.Name);
      out += ",\"color\":";
      jsonString(out, color);
      out += '}';
    }
  }
  return any ? out + "]" : "[]";
}

// Follows the same rules for skipping and giving up as neighbourhoodPinsJSON, but writes the label
// and url that kPortfolioScript reads.
std::string portfolioPinsJSON(const std::vector<PortfolioMapPin>& pins) {
  std::string out = "[";
  bool any = false;
  for (const auto& p : pins) {
    if (p.Lat == 0 || p.Lng == 0) continue;
    if (!std::isfinite(p.Lat) || !std::isfinite(p.Lng)) return "[]";
    if (any) out += ',';
    any = true;
    out += "{\"lat\":" + shortest(p.Lat) + ",\"lng\":" + shortest(p.Lng) + ",\"label\":";
    jsonString(out, p.Label);
    out += ",\"url\":";
    // An empty URL is still written; the script then adds no click handler and the pin only shows
    // its label.
    jsonString(out, p.URL);
    out += '}';
  }
  return any ? out + "]" : "[]";
}

void NeighbourhoodMap(Html& h, const http::RequestContext& ctx, const NeighbourhoodMapData& d) {
  // A latitude of 0 means there is no place to centre on, so nothing is drawn, not even the notice
  // below.
  if (d.Lat == 0) return;
  if (d.TileURL.empty()) {
    h.Markup(
        "<p id=\"tb-map-not-configured\" class=\"rounded-lg border border-gray-200 bg-gray-50 p-4 text-sm text-gray-700\">");
    h.Text(T(ctx, "neighbourhood.map_not_configured")).Markup("</p>");
    return;
  }
  // The Leaflet script has no async or defer, so it has run by the time the inline script at the
  // end looks for window.L.
  h.Markup("<link rel=\"stylesheet\" href=\"/static/leaflet.css\"><script src=\"/static/leaflet.js\"></script>");
  h.Markup("<div class=\"flex flex-wrap gap-3 text-xs text-gray-600 mb-2\">");
  h.Markup(
       "<span class=\"inline-flex items-center gap-1\"><span class=\"inline-block w-3 h-3 rounded-full border-2 "
       "border-white\" style=\"background:#ff2424\"></span>")
      .Text(d.HereLabel)
      .Markup("</span>");
  for (const auto& s : d.Sections) {
    std::string key = "neighbourhood.cat." + s.Category;
    std::string label = T(ctx, key);
    // Getting the key itself back is taken as having no translation, and the section's own label
    // is used instead.
    if (label == key) label = s.Label;
    h.Markup("<span class=\"inline-flex items-center gap-1\"><span class=\"inline-block w-3 h-3 rounded-full\"");
    h.Attr("style", "background:" + amenityPinColor(s.Category)).Markup("></span>").Text(label).Markup("</span>");
  }
  h.Markup("</div>");
  char lat[64], lng[64];
  // Six decimals, so -36.8485 becomes "-36.848500", which the script reads back with parseFloat.
  // One step in the last place is about a tenth of a metre.
  std::snprintf(lat, sizeof lat, "%f", d.Lat);
  std::snprintf(lng, sizeof lng, "%f", d.Lng);
  h.Markup("<div id=\"tb-map\" class=\"rounded-lg border border-gray-200\" style=\"height:20rem\"");
  // The script reads these through dataset, where data-tile-url becomes tileUrl and
  // data-here-label becomes hereLabel. Rename an attribute only together with its use in
  // kMapScript.
  h.Attr("data-lat", lat).Attr("data-lng", lng).Attr("data-tile-url", d.TileURL);
  h.Attr("data-pins", neighbourhoodPinsJSON(d.Sections)).Attr("data-here-label", d.HereLabel);
  h.Attr("data-attribution", d.Attribution).Markup("></div>");
  // Has to follow the box, since the script looks up tb-map at once.
  InlineScript(h, ctx, kMapScript);
}

// Without tiles or pins it draws nothing at all, whereas NeighbourhoodMap shows a notice when the
// tile URL is empty.
void PortfolioMap(Html& h, const http::RequestContext& ctx, const PortfolioMapData& d) {
  if (d.TileURL.empty() || d.Pins.empty()) return;
  h.Markup("<link rel=\"stylesheet\" href=\"/static/leaflet.css\"><script src=\"/static/leaflet.js\"></script>");
  h.Markup("<div id=\"tb-portfolio-map\" class=\"rounded-lg border border-gray-200\" style=\"height:24rem\"");
  h.Attr("data-tile-url", d.TileURL)
      .Attr("data-pins", portfolioPinsJSON(d.Pins))
      .Attr("data-attribution", d.Attribution);
  h.Markup("></div>");
  // This only defines window.tbInitPortfolioMap. The map appears once that function is called with
  // the box visible; later calls just make the existing map measure its box again.
  InlineScript(h, ctx, kPortfolioScript);
}

}  // namespace html
