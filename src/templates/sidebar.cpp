// The navigation sidebar.
#include "templates/sidebar.h"

#include "jurisdiction/context.h"
#include "templates/components.h"
#include "templates/helpers.h"

namespace html {
namespace {

// Sidebar icons: outline drawings on a 24-unit grid, stroke 1.5, in the link's text colour.
constexpr std::string_view kSquares2x2 =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M3.75 6A2.25 2.25 0 0 1 6 3.75h2.25A2.25 2.25 0 0 1 10.5 6v2.25a2.25 2.25 0 0 1-2.25 2.25H6a2.25 2.25 0 0 1-2.25-2.25V6ZM3.75 15.75A2.25 2.25 0 0 1 6 13.5h2.25a2.25 2.25 0 0 1 2.25 2.25V18a2.25 2.25 0 0 1-2.25 2.25H6A2.25 2.25 0 0 1 3.75 18v-2.25ZM13.5 6a2.25 2.25 0 0 1 2.25-2.25H18A2.25 2.25 0 0 1 20.25 6v2.25A2.25 2.25 0 0 1 18 10.5h-2.25a2.25 2.25 0 0 1-2.25-2.25V6ZM13.5 15.75a2.25 2.25 0 0 1 2.25-2.25H18a2.25 2.25 0 0 1 2.25 2.25V18A2.25 2.25 0 0 1 18 20.25h-2.25A2.25 2.25 0 0 1 13.5 18v-2.25Z\"></path></svg>";
// Marks the owner's dashboard, the agent's dashboard and the manager's properties; a change to the
// drawing shows in all three menus.
constexpr std::string_view kHome =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"m2.25 12 8.954-8.955c.44-.439 1.152-.439 1.591 0L21.75 12M4.5 9.75v10.125c0 .621.504 1.125 1.125 1.125H9.75v-4.875c0-.621.504-1.125 1.125-1.125h2.25c.621 0 1.125.504 1.125 1.125V21h4.125c.621 0 1.125-.504 1.125-1.125V9.75M8.25 21h8.25\"></path></svg>";
constexpr std::string_view kUserGroup =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M18 18.72a9.094 9.094 0 0 0 3.741-.479 3 3 0 0 0-4.682-2.72m.94 3.198.001.031c0 .225-.012.447-.037.666A11.944 11.944 0 0 1 12 21c-2.17 0-4.207-.576-5.963-1.584A6.062 6.062 0 0 1 6 18.719m12 0a5.971 5.971 0 0 0-.941-3.197m0 0A5.995 5.995 0 0 0 12 12.75a5.995 5.995 0 0 0-5.058 2.772m0 0a3 3 0 0 0-4.681 2.72 8.986 8.986 0 0 0 3.74.477m.94-3.197a5.971 5.971 0 0 0-.94 3.197M15 6.75a3 3 0 1 1-6 0 3 3 0 0 1 6 0Zm6 3a2.25 2.25 0 1 1-4.5 0 2.25 2.25 0 0 1 4.5 0Zm-13.5 0a2.25 2.25 0 1 1-4.5 0 2.25 2.25 0 0 1 4.5 0Z\"></path></svg>";
// Shared by the manager's overview and the reports entry, which a manager sees in the same
// sidebar.
constexpr std::string_view kChartBar =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M3 13.125C3 12.504 3.504 12 4.125 12h2.25c.621 0 1.125.504 1.125 1.125v6.75C7.5 20.496 6.996 21 6.375 21h-2.25A1.125 1.125 0 0 1 3 19.875v-6.75ZM9.75 8.625c0-.621.504-1.125 1.125-1.125h2.25c.621 0 1.125.504 1.125 1.125v11.25c0 .621-.504 1.125-1.125 1.125h-2.25a1.125 1.125 0 0 1-1.125-1.125V8.625ZM16.5 4.125c0-.621.504-1.125 1.125-1.125h2.25C20.496 3 21 3.504 21 4.125v15.75c0 .621-.504 1.125-1.125 1.125h-2.25a1.125 1.125 0 0 1-1.125-1.125V4.125Z\"></path></svg>";
constexpr std::string_view kRectangleGroup =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M2.25 7.125C2.25 6.504 2.754 6 3.375 6h6c.621 0 1.125.504 1.125 1.125v3.75c0 .621-.504 1.125-1.125 1.125h-6a1.125 1.125 0 0 1-1.125-1.125v-3.75ZM14.25 8.625c0-.621.504-1.125 1.125-1.125h5.25c.621 0 1.125.504 1.125 1.125v8.25c0 .621-.504 1.125-1.125 1.125h-5.25a1.125 1.125 0 0 1-1.125-1.125v-8.25ZM3.75 16.125c0-.621.504-1.125 1.125-1.125h5.25c.621 0 1.125.504 1.125 1.125v2.25c0 .621-.504 1.125-1.125 1.125h-5.25a1.125 1.125 0 0 1-1.125-1.125v-2.25Z\"></path></svg>";
constexpr std::string_view kEnvelope =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M21.75 6.75v10.5a2.25 2.25 0 0 1-2.25 2.25h-15a2.25 2.25 0 0 1-2.25-2.25V6.75m19.5 0A2.25 2.25 0 0 0 19.5 4.5h-15a2.25 2.25 0 0 0-2.25 2.25m19.5 0v.243a2.25 2.25 0 0 1-1.07 1.916l-7.5 4.615a2.25 2.25 0 0 1-2.36 0L3.32 8.91a2.25 2.25 0 0 1-1.07-1.916V6.75\"></path></svg>";
// The day marks are squares of 0.008 units, far too small to see by themselves; the 1.5 stroke
// with round joins turns them into dots. Used for viewings.
constexpr std::string_view kCalendarDays =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M6.75 3v2.25M17.25 3v2.25M3 18.75V7.5a2.25 2.25 0 0 1 2.25-2.25h13.5A2.25 2.25 0 0 1 21 7.5v11.25m-18 0A2.25 2.25 0 0 0 5.25 21h13.5A2.25 2.25 0 0 0 21 18.75m-18 0v-7.5A2.25 2.25 0 0 1 5.25 9h13.5A2.25 2.25 0 0 1 21 11.25v7.5m-9-6h.008v.008H12v-.008ZM12 15h.008v.008H12V15Zm0 2.25h.008v.008H12v-.008ZM9.75 15h.008v.008H9.75V15Zm0 2.25h.008v.008H9.75v-.008ZM7.5 15h.008v.008H7.5V15Zm0 2.25h.008v.008H7.5v-.008Zm6.75-4.5h.008v.008h-.008v-.008Zm0 2.25h.008v.008h-.008V15Zm0 2.25h.008v.008h-.008v-.008Zm2.25-4.5h.008v.008H16.5v-.008Zm0 2.25h.008v.008H16.5V15Z\"></path></svg>";
constexpr std::string_view kQueueList =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M3.75 12h16.5m-16.5 3.75h16.5M3.75 19.5h16.5M5.625 4.5h12.75a1.875 1.875 0 0 1 0 3.75H5.625a1.875 1.875 0 0 1 0-3.75Z\"></path></svg>";
// Serves both the manager's statements and the accounting entry.
constexpr std::string_view kReceiptPercent =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"m9 14.25 6-6m4.5-3.493V21.75l-3.75-1.5-3.75 1.5-3.75-1.5-3.75 1.5V4.757c0-1.108.806-2.057 1.907-2.185a48.507 48.507 0 0 1 11.186 0c1.1.128 1.907 1.077 1.907 2.185ZM9.75 9h.008v.008H9.75V9Zm.375 0a.375.375 0 1 1-.75 0 .375.375 0 0 1 .75 0Zm4.125 4.5h.008v.008h-.008V13.5Zm.375 0a.375.375 0 1 1-.75 0 .375.375 0 0 1 .75 0Z\"></path></svg>";
constexpr std::string_view kCurrencyDollar =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M12 6v12m-3-2.818.879.659c1.171.879 3.07.879 4.242 0 1.172-.879 1.172-2.303 0-3.182C13.536 12.219 12.768 12 12 12c-.725 0-1.45-.22-2.003-.659-1.106-.879-1.106-2.303 0-3.182s2.9-.879 4.006 0l.415.33M21 12a9 9 0 1 1-18 0 9 9 0 0 1 18 0Z\"></path></svg>";
// Used for the manager's maintenance and contractors and for the agent's maintenance. The owner's
// own maintenance entry has kScrewdriver instead.
constexpr std::string_view kWrenchScrewdriver =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M11.42 15.17 17.25 21A2.652 2.652 0 0 0 21 17.25l-5.877-5.877M11.42 15.17l2.496-3.03c.317-.384.74-.626 1.208-.766M11.42 15.17l-4.655 5.653a2.548 2.548 0 1 1-3.586-3.586l6.837-5.63m5.108-.233c.55-.164 1.163-.188 1.743-.14a4.5 4.5 0 0 0 4.486-6.336l-3.276 3.277a3.004 3.004 0 0 1-2.25-2.25l3.276-3.276a4.5 4.5 0 0 0-6.336 4.486c.091 1.076-.071 2.264-.904 2.95l-.102.085m-1.745 1.437L5.909 7.5H4.5L2.25 3.75l1.5-1.5L7.5 4.5v1.409l4.26 4.26m-1.745 1.437 1.745-1.437m6.615 8.206L15.75 15.75M4.867 19.125h.008v.008h-.008v-.008Z\"></path></svg>";
// Stands for compliance in the manager's menu and for inspections in the agent's entries.
constexpr std::string_view kShieldCheck =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M9 12.75 11.25 15 15 9.75m-3-7.036A11.959 11.959 0 0 1 3.598 6 11.99 11.99 0 0 0 3 9.749c0 5.592 3.824 10.29 9 11.623 5.176-1.332 9-6.03 9-11.622 0-1.31-.21-2.571-.598-3.751h-.152c-3.196 0-6.1-1.248-8.25-3.285Z\"></path></svg>";
// Two or more people: the manager's team, the tenants, and the agent dashboard when it is listed
// inside an owner's menu.
constexpr std::string_view kUsers =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M15 19.128a9.38 9.38 0 0 0 2.625.372 9.337 9.337 0 0 0 4.121-.952 4.125 4.125 0 0 0-7.533-2.493M15 19.128v-.003c0-1.113-.285-2.16-.786-3.07M15 19.128v.106A12.318 12.318 0 0 1 8.624 21c-2.331 0-4.512-.645-6.374-1.766l-.001-.109a6.375 6.375 0 0 1 11.964-3.07M12 6.375a3.375 3.375 0 1 1-6.75 0 3.375 3.375 0 0 1 6.75 0Zm8.25 2.25a2.625 2.625 0 1 1-5.25 0 2.625 2.625 0 0 1 5.25 0Z\"></path></svg>";
constexpr std::string_view kGlobeAlt =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M12 21a9.004 9.004 0 0 0 8.716-6.747M12 21a9.004 9.004 0 0 1-8.716-6.747M12 21c2.485 0 4.5-4.03 4.5-9S14.485 3 12 3m0 18c-2.485 0-4.5-4.03-4.5-9S9.515 3 12 3m0 0a8.997 8.997 0 0 1 7.843 4.582M12 3a8.997 8.997 0 0 0-7.843 4.582m15.686 0A11.953 11.953 0 0 1 12 10.5c-2.998 0-5.74-1.1-7.843-2.918m15.686 0A8.959 8.959 0 0 1 21 12c0 .778-.099 1.533-.284 2.253m0 0A17.919 17.919 0 0 1 12 16.5c-3.162 0-6.133-.815-8.716-2.247m0 0A9.015 9.015 0 0 1 3 12c0-1.605.42-3.113 1.157-4.418\"></path></svg>";
constexpr std::string_view kArrowsToCorners =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M3.75 3.75v4.5m0-4.5h4.5m-4.5 0L9 9M3.75 20.25v-4.5m0 4.5h4.5m-4.5 0L9 15M20.25 3.75h-4.5m4.5 0v4.5m0-4.5L15 9m5.25 11.25h-4.5m4.5 0v-4.5m0 4.5L15 15\"></path></svg>";
constexpr std::string_view kBuildingOffice2 =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M2.25 21h19.5m-18-18v18m10.5-18v18m6-13.5V21M6.75 6.75h.75m-.75 3h.75m-.75 3h.75m3-6h.75m-.75 3h.75m-.75 3h.75M6.75 21v-3.375c0-.621.504-1.125 1.125-1.125h2.25c.621 0 1.125.504 1.125 1.125V21M3 3h12m-.75 4.5H21m-3.75 3.75h.008v.008h-.008v-.008Zm0 3h.008v.008h-.008v-.008Zm0 3h.008v.008h-.008v-.008Z\"></path></svg>";
// Used for tenancies and for templates, which are in different sections of the same menu.
constexpr std::string_view kDocumentText =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M19.5 14.25v-2.625a3.375 3.375 0 0 0-3.375-3.375h-1.5A1.125 1.125 0 0 1 13.5 7.125v-1.5a3.375 3.375 0 0 0-3.375-3.375H8.25m0 12.75h7.5m-7.5 3H12M10.5 2.25H5.625c-.621 0-1.125.504-1.125 1.125v17.25c0 .621.504 1.125 1.125 1.125h12.75c.621 0 1.125-.504 1.125-1.125V11.25a9 9 0 0 0-9-9Z\"></path></svg>";
// One person, used for applicants and for the owner's contractors.
constexpr std::string_view kUser =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M15.75 6a3.75 3.75 0 1 1-7.5 0 3.75 3.75 0 0 1 7.5 0ZM4.501 20.118a7.5 7.5 0 0 1 14.998 0A17.933 17.933 0 0 1 12 21.75c-2.676 0-5.216-.584-7.499-1.632Z\"></path></svg>";
constexpr std::string_view kBanknotes =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M2.25 18.75a60.07 60.07 0 0 1 15.797 2.101c.727.198 1.453-.342 1.453-1.096V18.75M3.75 4.5v.75A.75.75 0 0 1 3 6h-.75m0 0v-.375c0-.621.504-1.125 1.125-1.125H20.25M2.25 6v9m18-10.5v.75c0 .414.336.75.75.75h.75m-1.5-1.5h.375c.621 0 1.125.504 1.125 1.125v9.75c0 .621-.504 1.125-1.125 1.125h-.375m1.5-1.5H21a.75.75 0 0 0-.75.75v.75m0 0H3.75m0 0h-.375a1.125 1.125 0 0 1-1.125-1.125V15m1.5 1.5v-.75A.75.75 0 0 0 3 15h-.75M15 10.5a3 3 0 1 1-6 0 3 3 0 0 1 6 0Zm3 0h.008v.008H18V10.5Zm-12 0h.008v.008H6V10.5Z\"></path></svg>";
constexpr std::string_view kExclamationCircle =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M12 9v3.75m9-.75a9 9 0 1 1-18 0 9 9 0 0 1 18 0Zm-9 3.75h.008v.008H12v-.008Z\"></path></svg>";
constexpr std::string_view kBuildingLibrary =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M12 21v-8.25M15.75 21v-8.25M8.25 21v-8.25M3 9l9-6 9 6m-1.5 12V10.332A48.36 48.36 0 0 0 12 9.75c-2.551 0-5.056.2-7.5.582V21M3 21h18M12 6.75h.008v.008H12V6.75Z\"></path></svg>";
constexpr std::string_view kCreditCard =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M2.25 8.25h19.5M2.25 9h19.5m-16.5 5.25h6m-6 2.25h3m-3.75 3h15a2.25 2.25 0 0 0 2.25-2.25V6.75A2.25 2.25 0 0 0 19.5 4.5h-15a2.25 2.25 0 0 0-2.25 2.25v10.5A2.25 2.25 0 0 0 4.5 19.5Z\"></path></svg>";
constexpr std::string_view kFolder =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M2.25 12.75V12A2.25 2.25 0 0 1 4.5 9.75h15A2.25 2.25 0 0 1 21.75 12v.75m-8.69-6.44-2.12-2.12a1.5 1.5 0 0 0-1.061-.44H4.5A2.25 2.25 0 0 0 2.25 6v12a2.25 2.25 0 0 0 2.25 2.25h15A2.25 2.25 0 0 0 21.75 18V9a2.25 2.25 0 0 0-2.25-2.25h-5.379a1.5 1.5 0 0 1-1.06-.44Z\"></path></svg>";
constexpr std::string_view kChatBubbleEllipsis =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M8.625 12a.375.375 0 1 1-.75 0 .375.375 0 0 1 .75 0Zm0 0H8.25m4.125 0a.375.375 0 1 1-.75 0 .375.375 0 0 1 .75 0Zm0 0H12m4.125 0a.375.375 0 1 1-.75 0 .375.375 0 0 1 .75 0Zm0 0h-.375M21 12c0 4.556-4.03 8.25-9 8.25a9.764 9.764 0 0 1-2.555-.337A5.972 5.972 0 0 1 5.41 20.97a5.969 5.969 0 0 1-.474-.065 4.48 4.48 0 0 0 .978-2.025c.09-.457-.133-.901-.467-1.226C3.93 16.178 3 14.189 3 12c0-4.556 4.03-8.25 9-8.25s9 3.694 9 8.25Z\"></path></svg>";
constexpr std::string_view kBell =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M14.857 17.082a23.848 23.848 0 0 0 5.454-1.31A8.967 8.967 0 0 1 18 9.75V9A6 6 0 0 0 6 9v.75a8.967 8.967 0 0 1-2.312 6.022c1.733.64 3.56 1.085 5.455 1.31m5.714 0a24.255 24.255 0 0 1-5.714 0m5.714 0a3 3 0 1 1-5.714 0\"></path></svg>";
// Appears with the tribunal entry alone, and so just where that entry is offered.
constexpr std::string_view kScale =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M12 3v17.25m0 0c-1.472 0-2.882.265-4.185.75M12 20.25c1.472 0 2.882.265 4.185.75M18.75 4.97A48.416 48.416 0 0 0 12 4.5c-2.291 0-4.545.16-6.75.47m13.5 0c1.01.143 2.01.317 3 .52m-3-.52 2.62 10.726c.122.499-.106 1.028-.589 1.202a5.988 5.988 0 0 1-2.031.352 5.988 5.988 0 0 1-2.031-.352c-.483-.174-.711-.703-.59-1.202L18.75 4.971Zm-16.5.52c.99-.203 1.99-.377 3-.52m0 0 2.62 10.726c.122.499-.106 1.028-.589 1.202a5.989 5.989 0 0 1-2.031.352 5.989 5.989 0 0 1-2.031-.352c-.483-.174-.711-.703-.59-1.202L5.25 4.971Z\"></path></svg>";
constexpr std::string_view kCog6Tooth =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M9.594 3.94c.09-.542.56-.94 1.11-.94h2.593c.55 0 1.02.398 1.11.94l.213 1.281c.063.374.313.686.645.87.074.04.147.083.22.127.325.196.72.257 1.075.124l1.217-.456a1.125 1.125 0 0 1 1.37.49l1.296 2.247a1.125 1.125 0 0 1-.26 1.431l-1.003.827c-.293.241-.438.613-.43.992a7.723 7.723 0 0 1 0 .255c-.008.378.137.75.43.991l1.004.827c.424.35.534.955.26 1.43l-1.298 2.247a1.125 1.125 0 0 1-1.369.491l-1.217-.456c-.355-.133-.75-.072-1.076.124a6.47 6.47 0 0 1-.22.128c-.331.183-.581.495-.644.869l-.213 1.281c-.09.543-.56.94-1.11.94h-2.594c-.55 0-1.019-.398-1.11-.94l-.213-1.281c-.062-.374-.312-.686-.644-.87a6.52 6.52 0 0 1-.22-.127c-.325-.196-.72-.257-1.076-.124l-1.217.456a1.125 1.125 0 0 1-1.369-.49l-1.297-2.247a1.125 1.125 0 0 1 .26-1.431l1.004-.827c.292-.24.437-.613.43-.991a6.932 6.932 0 0 1 0-.255c.007-.38-.138-.751-.43-.992l-1.004-.827a1.125 1.125 0 0 1-.26-1.43l1.297-2.247a1.125 1.125 0 0 1 1.37-.491l1.216.456c.356.133.751.072 1.076-.124.072-.044.146-.086.22-.128.332-.183.582-.495.644-.869l.214-1.28Z\"></path><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M15 12a3 3 0 1 1-6 0 3 3 0 0 1 6 0Z\"></path></svg>";
constexpr std::string_view kQuestionMarkCircle =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M9.879 7.519c1.171-1.025 3.071-1.025 4.242 0 1.172 1.025 1.172 2.687 0 3.712-.203.179-.43.326-.67.442-.745.361-1.45.999-1.45 1.827v.75M21 12a9 9 0 1 1-18 0 9 9 0 0 1 18 0Zm-9 5.25h.008v.008H12v-.008Z\"></path></svg>";
constexpr std::string_view kClipboardCheck =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M9 4.5H7.5a2.25 2.25 0 0 0-2.25 2.25v12.75A2.25 2.25 0 0 0 7.5 21.75h9a2.25 2.25 0 0 0 2.25-2.25V6.75A2.25 2.25 0 0 0 16.5 4.5H15M9 4.5A1.5 1.5 0 0 1 10.5 3h3A1.5 1.5 0 0 1 15 4.5M9 4.5A1.5 1.5 0 0 0 10.5 6h3A1.5 1.5 0 0 0 15 4.5m-5.25 9 1.5 1.5 3.75-3.75\"></path></svg>";
// The owner's maintenance entry; managers and agents get kWrenchScrewdriver for theirs.
constexpr std::string_view kScrewdriver =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"m20.25 3.75-8.5 8.5M9.5 11.5l3 3m-2.25-.75-5.47 5.47a1.5 1.5 0 0 1-2.12-2.12l5.47-5.47a1.5 1.5 0 0 1 2.12 2.12Z\"></path></svg>";
// The same frame as kCalendarDays, but with real circles for the days: "M12.5 12a.5.5" starts at
// the right edge of a circle of radius 0.5 centred on 12, 12. Used for the calendar entry.
constexpr std::string_view kCalendarDots =
    "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M6.75 3v2.25M17.25 3v2.25M3 18.75V7.5a2.25 2.25 0 0 1 2.25-2.25h13.5A2.25 2.25 0 0 1 21 7.5v11.25m-18 0A2.25 2.25 0 0 0 5.25 21h13.5A2.25 2.25 0 0 0 21 18.75m-18 0v-7.5A2.25 2.25 0 0 1 5.25 9h13.5A2.25 2.25 0 0 1 21 11.25v7.5M12.5 12a.5.5 0 1 1-1 0 .5.5 0 0 1 1 0Zm-3.75 3a.5.5 0 1 1-1 0 .5.5 0 0 1 1 0Zm3.75 0a.5.5 0 1 1-1 0 .5.5 0 0 1 1 0Zm3.75 0a.5.5 0 1 1-1 0 .5.5 0 0 1 1 0Zm-7.5 3a.5.5 0 1 1-1 0 .5.5 0 0 1 1 0Zm3.75 0a.5.5 0 1 1-1 0 .5.5 0 0 1 1 0Zm3.75 0a.5.5 0 1 1-1 0 .5.5 0 0 1 1 0Z\"></path></svg>";

// Wraps a drawing as a Component, the form the link methods take. The lambda copies the view, not
// the characters, so the markup must outlive the component; the constants above last for the whole
// program.
Component icon(std::string_view markup) {
  return [markup](Html& h) { h.Markup(markup); };
}

// Each link gets this base plus exactly one of the two states below. Keeping colour and weight out
// of the base prevents an active link from carrying two competing text colours.
constexpr std::string_view kLinkBase = "flex items-center gap-3 px-3 py-2 text-sm rounded-md transition-colors";
constexpr std::string_view kLinkActive = "bg-indigo-50 text-indigo-700 font-medium";
// Hover colours belong to the idle state alone; the active link keeps its look under the pointer.
constexpr std::string_view kLinkIdle = "text-gray-600 hover:bg-gray-50 hover:text-gray-900";

// Writes the opening tag and no more: the caller adds icon and label and must close the link, as
// navLink and badgeLink do. The action name lets a script fold the sidebar away on small screens
// once a link is chosen.
void linkOpen(Html& h, std::string_view href, bool active) {
  h.Markup("<a").Attr("href", href).Markup(" data-action=\"close-sidebar-small\" class=\"");
  // The space between base and state is written on its own because neither constant has one at its
  // edge; without it two class names would run together.
  h.Markup(kLinkBase).Markup(" ").Markup(active ? kLinkActive : kLinkIdle).Markup("\">");
}

// A link with an empty placeholder for a counter. The page is sent without waiting for the count:
// once loaded, the browser asks the endpoint and puts the answer in the placeholder's place.
void badgeLink(Html& h, std::string_view href, std::string_view label, bool active, const Component& icon,
               std::string_view id, std::string_view endpoint) {
  linkOpen(h, href, active);
  h.Render(icon).Text(label).Markup(" <span").Attr("id", id).Attr("hx-get", endpoint);
  // outerHTML swaps the placeholder itself, not its contents, so the answer has to be a complete
  // element with the same id, which is the shape countBadge writes. As the placeholder is inside
  // the link, a click on the counter follows the link too.
  h.Markup(" hx-trigger=\"load\" hx-swap=\"outerHTML\"></span></a>");
}

// One navigation entry: key compared with the page's key, address, label key, icon.
struct Item {
  // Compared with the active value that the page passes to sidebar. The same key may appear in
  // different menus, as "tradies" does for owners and managers, so one page is highlighted in
  // either.
  std::string_view key;
  // Empty means "no entry here": shown rejects it, which lets a list hold a place for an entry
  // that does not apply.
  std::string_view href;
  // A wording key that is looked up for each request, not the text itself.
  std::string_view label;
  // Whole drawing as markup. Like the other three members it is a view, so an Item must be built
  // from text that outlives it, such as literals.
  std::string_view icon;
};

// An entry whose page is served: links appear only where their route exists.
bool shown(const http::RequestContext& ctx, const Item& it) { return !it.href.empty() && routeExists(ctx, it.href); }

// Writes a single entry, or nothing when its page is not served. Entries outside a section, and
// those inside a manager's group, come through here; they never have a counter.
void item(Html& h, const http::RequestContext& ctx, std::string_view active, const Item& it) {
  if (!shown(ctx, it)) return;
  navLink(h, it.href, T(ctx, it.label), active == it.key, icon(it.icon));
}

// Names the counter an entry has; section turns it into the matching link method. A new counter
// needs a value here, a case in that switch and a link method with its id and endpoint.
enum class Badge { None, Applicants, Maintenance };
struct Entry {
  // Kept apart from the badge so that section and item can work with the same type.
  Item it;
  // The default lets most lists give the Item alone.
  Badge badge = Badge::None;
};

// A section heading and its entries; nothing at all when none of them is served.
void section(Html& h, const http::RequestContext& ctx, std::string_view active, std::string_view labelKey,
             std::initializer_list<Entry> entries) {
  // A first pass over the entries is needed because the heading comes before them: it may be
  // written only once at least one entry is known to follow.
  bool any = false;
  for (const auto& e : entries) any = any || shown(ctx, e.it);
  if (!any) return;
  // An empty key leaves out the heading while the entries are still written.
  if (!labelKey.empty()) navSection(h, T(ctx, labelKey));
  // An accountant may read only the money pages: the counters' requests would be refused.
  const bool counters = ctx.aclRole != "accountant";
  // The second pass tests each entry again, since one served page is enough to get here and its
  // neighbours may still be missing.
  for (const auto& e : entries) {
    if (!shown(ctx, e.it)) continue;
    std::string label = T(ctx, e.it.label);
    // Exact comparison: an active value that matches no key simply leaves all links idle.
    bool on = active == e.it.key;
    // The choice is made on the badge after the role is considered. For an accountant, Applicants
    // and Maintenance both turn into None, so the links stay and just the counter requests
    // disappear.
    switch (counters ? e.badge : Badge::None) {
      // Three link methods with the same arguments; they differ in whether a counter placeholder
      // follows the label and in which one.
      case Badge::Applicants: navLinkWithBadge(h, e.it.href, label, on, icon(e.it.icon)); break;
      case Badge::Maintenance: navLinkWithMaintenanceBadge(h, e.it.href, label, on, icon(e.it.icon)); break;
      case Badge::None: navLink(h, e.it.href, label, on, icon(e.it.icon)); break;
    }
  }
}

// The property manager's block above the shared sections.
void pmNavigation(Html& h, const http::RequestContext& ctx, std::string_view active) {
  // Stands alone above the first heading. The Item is a temporary that lasts until the call ends,
  // which is long enough because item writes straight away.
  item(h, ctx, active, {"pm-dashboard", "/app/pm/", "pm.nav.dashboard", kSquares2x2});
  // The braces nest three deep: the list, then an Entry, then its Item. With no second value in
  // the Entry, its badge stays None.
  section(h, ctx, active, "pm.nav.section",
          {{{"pm-properties", "/app/pm/properties", "pm.nav.properties", kHome}},
           {{"pm-contacts", "/app/pm/contacts", "pm.nav.contacts", kUserGroup}},
           {{"pm-overview", "/app/pm/overview", "pm.nav.overview", kChartBar}}});
  // A folding group with room for exactly three entries. A fourth would not compile; a missing one
  // would be an empty Item, which shown skips because it has no address.
  struct Group {
    std::string_view label;
    Item items[3];
  };
  // Built at compile time and shared by all requests, which works since it holds nothing but views
  // of constants. Contractors appear here with the owner's key, address and wording; sidebar
  // leaves them out of the shared property section for managers, so the link is not doubled.
  static constexpr Group kGroups[] = {
      {"pm.nav.group_listings",
       {{"pm-vacancies", "/app/pm/vacancies", "pm.nav.vacancies", kRectangleGroup},
        {"pm-enquiries", "/app/pm/enquiries", "pm.nav.enquiries", kEnvelope},
        {"pm-viewings", "/app/pm/viewings", "pm.nav.viewings", kCalendarDays}}},
      {"pm.nav.group_finance",
       {{"pm-rentroll", "/app/pm/rentroll", "pm.nav.rentroll", kQueueList},
        {"pm-statements", "/app/pm/statements", "pm.nav.statements", kReceiptPercent},
        {"pm-trust", "/app/pm/trust/ledger", "pm.nav.trust", kCurrencyDollar}}},
      {"pm.nav.group_operations",
       {{"pm-maintenance", "/app/pm/maintenance", "pm.nav.maintenance", kWrenchScrewdriver},
        {"tradies", "/app/tradies", "ll.nav.contractors", kWrenchScrewdriver},
        {"pm-compliance", "/app/pm/compliance", "pm.nav.compliance", kShieldCheck}}},
      {"pm.nav.group_team",
       {{"pm-team", "/app/pm/team", "pm.nav.team", kUsers},
        {"pm-profile-edit", "/app/pm/profile", "pm.nav.public_profile", kGlobeAlt},
        {"pm-directory", "/app/settings?tab=directory", "pm.nav.directory", kArrowsToCorners}}},
  };
  for (const auto& g : kGroups) {
    // Two separate questions about the group: does it hold the current page, and is there anything
    // in it to show.
    bool open = false, any = false;
    for (const auto& it : g.items) {
      // Opens the group of the current page, so its highlighted link is not hidden in a folded
      // one. With active "pm-trust" the finance group is open and the other three are closed.
      open = open || it.key == active;
      any = any || shown(ctx, it);
    }
    // Skips the whole group, label included, so no reader unfolds an empty one.
    if (!any) continue;
    // The entries are handed over as a component because navGroup has to write them between its
    // own opening and closing tags. The lambda refers to g, ctx and active, all of which outlive
    // the call.
    navGroup(h, T(ctx, g.label), open, [&](Html& h) {
      // item repeats the served test for each entry, since the group may be shown for the sake of
      // just one of them.
      for (const auto& it : g.items) item(h, ctx, active, it);
    });
  }
}

// Bottom block of each menu: who is signed in, the account switch where it exists, and signing
// out. It stands outside the scrolling list, so it stays in view.
void footer(Html& h, const http::RequestContext& ctx) {
  h.Markup("<div class=\"px-3 py-4 border-t border-gray-200 space-y-2\">");
  const std::string& name = ownerDisplayName(ctx);
  // Without a name the whole row goes, initials included, instead of leaving an empty circle.
  if (!name.empty()) {
    h.Markup(
        "<div class=\"flex items-center gap-3 px-3 py-2\">"
        "<span class=\"flex items-center justify-center w-8 h-8 rounded-full bg-indigo-100 text-indigo-700 "
        "text-xs font-bold flex-shrink-0\">");
    h.Text(ownerInitials(ctx)).Markup("</span><span class=\"text-sm text-gray-700 truncate\"");
    // The visible name is cut off when too long, so the title keeps the full one within reach.
    h.Attr("title", name).Markup(">").Text(name).Markup("</span></div>");
  }
  // Shared by a link and a button so that the two rows look alike; the full width matters for the
  // button, which would otherwise shrink to its text.
  constexpr std::string_view kRow =
      "flex items-center gap-3 w-full px-3 py-2 text-sm text-gray-600 rounded-md hover:bg-gray-50 hover:text-gray-900 "
      "transition-colors";
  // Deliberately unfinished: it stops inside the path's data attribute. Whoever writes it must go
  // on with the path data and then close the attribute, the path and the drawing, as both uses
  // below do.
  constexpr std::string_view kSmallIcon =
      "<svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\" "
      "aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"";
  // Tested by route like the menu entries, so no link leads to a page that is not served.
  if (routeExists(ctx, "/app/switch-account")) {
    h.Markup("<a href=\"/app/switch-account\" class=\"").Markup(kRow).Markup("\">").Markup(kSmallIcon);
    h.Markup("M7.5 21L3 16.5m0 0L7.5 12M3 16.5h13.5m0-13.5L21 7.5m0 0L16.5 12M21 7.5H7.5\"></path></svg> ");
    h.Text(T(ctx, "ll.layout.switch_account")).Markup("</a>");
  }
  // Signing out changes state, so it is a POST form with the CSRF field; a link would send a GET
  // and carry no such field.
  h.Markup("<form action=\"/app/auth/logout\" method=\"POST\">");
  CSRFField(h, ctx);
  h.Markup("<button type=\"submit\" class=\"").Markup(kRow).Markup("\">").Markup(kSmallIcon);
  // Arc flags are written without separators: in "0 0013.5" the rotation is 0, both flags are 0
  // and x is 13.5. The literal is split inside such an arc, so the space at the end of its first
  // part must stay, or the rotation would run into the flags.
  h.Markup(
      "M15.75 9V5.25A2.25 2.25 0 0013.5 3h-6a2.25 2.25 0 00-2.25 2.25v13.5A2.25 2.25 0 007.5 21h6a2.25 2.25 0 "
      "002.25-2.25V15M12 9l-3 3m0 0l3 3m-3-3h12.75\"></path></svg> ");
  h.Text(T(ctx, "ll.nav.sign_out")).Markup("</button></form></div>");
}

}  // namespace

// Writes a label and closes it again; the entries follow beside it, not inside, so there is
// nothing to end after the last one.
void navSection(Html& h, std::string_view label) {
  h.Markup("<div class=\"px-3 pt-5 pb-1\"><p class=\"text-xs font-semibold uppercase tracking-wider text-gray-500\">");
  h.Text(label).Markup("</p></div>");
}

// Uses the browser's own details element, so folding works without a script. defaultOpen sets the
// state on page load, and the reader can change it afterwards.
void navGroup(Html& h, std::string_view label, bool defaultOpen, const Component& children) {
  h.Markup(defaultOpen ? "<details class=\"group/navgrp\" open>" : "<details class=\"group/navgrp\">");
  // The arrow is turned by a style tied to the named group navgrp on the details element, so it
  // follows the open state with no code; renaming the group in one place alone would stop it
  // turning.
  h.Markup(
      "<summary class=\"flex items-center gap-3 px-3 py-2 text-sm rounded-md text-gray-600 hover:bg-gray-50 "
      "hover:text-gray-900 cursor-pointer list-none\">"
      "<svg class=\"w-5 h-5 flex-shrink-0 transition-transform group-open/navgrp:rotate-90\" fill=\"none\" "
      "stroke=\"currentColor\" viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path stroke-linecap=\"round\" "
      "stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"m8.25 4.5 7.5 7.5-7.5 7.5\"></path></svg> "
      "<span class=\"font-medium\">");
  h.Text(label).Markup("</span></summary><div class=\"ml-2 mt-0.5 border-l border-gray-200 pl-2 space-y-0.5\">");
  // The children are written inside an indented box with a line at its left, which shows that they
  // belong to the group.
  h.Render(children).Markup("</div></details>");
}

// A complete plain link: linkOpen starts it, and icon, label and closing tag follow here.
void navLink(Html& h, std::string_view href, std::string_view label, bool active, const Component& icon) {
  linkOpen(h, href, active);
  h.Render(icon).Text(label).Markup("</a>");
}

// The id is fixed, so this link may appear once in a page; a second would duplicate the id. The
// answer of the endpoint has to use the same id.
void navLinkWithBadge(Html& h, std::string_view href, std::string_view label, bool active, const Component& icon) {
  badgeLink(h, href, label, active, icon, "applicant-badge", "/app/applicants/badge");
}

// The same arrangement for maintenance, with its own id and endpoint, so the two counters load
// independently.
void navLinkWithMaintenanceBadge(Html& h, std::string_view href, std::string_view label, bool active,
                                 const Component& icon) {
  badgeLink(h, href, label, active, icon, "maintenance-badge", "/app/maintenance/badge");
}

namespace {
// Every account's own: its settings and help.
void accountSection(Html& h, const http::RequestContext& ctx, std::string_view active) {
  // One helper for the agent's short menu and the long one, so both end with the same two links.
  section(h, ctx, active, "ll.nav.section_account",
          {{{"settings", "/app/settings", "ll.nav.settings", kCog6Tooth}},
           {{"help", "/app/help", "ll.nav.help", kQuestionMarkCircle}}});
}
}  // namespace

// Writes the whole sidebar: logo, scrolling menu, footer. The account decides the menu: an agent
// gets a short one and leaves early; a manager gets the block of pmNavigation and then the shared
// sections; anyone else gets two single links and the same sections in full. The active value
// passes unchanged to all of them for highlighting.
void sidebar(Html& h, const http::RequestContext& ctx, std::string_view active) {
  const bool pm = isPMAccount(ctx);
  const bool selfHosted = ctx.selfHosted;
  // On small screens the bar starts shifted out of view by its own width and overlays the page
  // when brought in; from the lg width up it is part of the layout and stays in place while the
  // page scrolls.
  h.Markup(
      "<div id=\"sidebar\" class=\"fixed inset-y-0 left-0 z-40 flex w-64 flex-shrink-0 flex-col bg-white border-r "
      "border-gray-200 -translate-x-full lg:sticky lg:top-0 lg:h-screen lg:translate-x-0 transition-transform "
      "duration-300 ease-in-out\">"
      "<div class=\"flex items-center h-16 px-4 border-b border-gray-200 flex-shrink-0\">");
  const bool agent = isAgentAccount(ctx);
  // The logo leads to the dashboard of the account's own kind, not to one common start page.
  h.Markup("<a")
      .Attr("href", pm      ? "/app/pm/"
                    : agent ? "/app/agent/"
                            : "/app/")
      .Markup(" class=\"flex items-center w-full h-full\">");
  h.Markup("<img src=\"/static/logo.png\" alt=\"TallowBrook\" class=\"h-8 w-auto\"></a></div>");
  // This part takes the height left over and scrolls by itself, so a long menu does not push the
  // logo or the footer out of view.
  h.Markup("<nav class=\"flex-1 overflow-y-auto px-2 py-3 space-y-0.5\">");
  // An agent of a manager's team works on the delegated properties only: its own menu.
  if (agent) {
    // Single entries without a heading or a counter; each still disappears when its route is not
    // served.
    item(h, ctx, active, {"agent-dashboard", "/app/agent/", "agent.nav.dashboard", kHome});
    item(h, ctx, active, {"agent-maintenance", "/app/agent/maintenance", "agent.nav.maintenance", kWrenchScrewdriver});
    item(h, ctx, active, {"agent-inspections", "/app/agent/inspections", "agent.nav.inspections", kShieldCheck});
    accountSection(h, ctx, active);
    // The early return skips the end of the method, so the list, the footer and the outer box have
    // to be finished here in the same order as there.
    h.Markup("</nav>");
    footer(h, ctx);
    h.Markup("</div>");
    return;
  }

  // The block for the account's kind comes first; the sections after it are common, with entries
  // left out where they do not apply.
  if (pm) {
    pmNavigation(h, ctx, active);
  } else {
    item(h, ctx, active, {"dashboard", "/app/", "ll.nav.dashboard", kHome});
    item(h, ctx, active, {"tasks", "/tasks", "ll.nav.tasks", kClipboardCheck});
  }
  // Placeholder for an entry that does not apply. Its address is empty, so shown turns it down
  // before asking about a route, and each list can be written in one piece with conditions inside
  // it.
  const Item none{};
  // A manager has properties, contractors and maintenance in the block above, so here those three
  // become none and tenants, tenancies and perhaps applicants remain. A badge beside none does no
  // harm, because section skips the entry before it looks at the badge.
  section(h, ctx, active, "ll.nav.section_property",
          {{pm ? none : Item{"properties", "/app/properties", "ll.nav.properties", kBuildingOffice2}},
           {{"tenants", "/app/tenants", "ll.nav.tenants", kUsers}},
           {{"tenancies", "/app/tenancies", "ll.nav.tenancies", kDocumentText}},
           // The self-hosted edition receives shares as outside links: it has no applicant pages.
           {selfHosted ? none : Item{"applicants", "/app/applicants", "ll.nav.applicants", kUser}, Badge::Applicants},
           {pm ? none : Item{"tradies", "/app/tradies", "ll.nav.contractors", kUser}},
           {pm ? none : Item{"maintenance", "/app/maintenance", "ll.nav.maintenance", kScrewdriver},
            Badge::Maintenance}});
  // The same for owners and managers and free of conditions; what an account sees here depends on
  // the served routes alone.
  section(h, ctx, active, "ll.nav.section_financial",
          {{{"transactions", "/app/transactions", "ll.nav.transactions", kBanknotes}},
           {{"arrears", "/app/arrears", "ll.nav.arrears", kExclamationCircle}},
           {{"bank", "/app/bank", "ll.nav.bank_accounts", kBuildingLibrary}},
           {{"expenses", "/app/expenses", "ll.nav.expenses", kCreditCard}},
           {{"accounting", "/app/accounting", "ll.nav.accounting", kReceiptPercent}},
           {{"reports", "/app/reports", "ll.nav.reports", kChartBar}}});
  // The tribunal is New Zealand's and a cloud feature: the self-hosted flag is tested first.
  const bool tribunal = !selfHosted && jurisdiction::IsNZ(ctx);
  // Where the tribunal does not apply its place holds none, and the section has at most the other
  // five links.
  section(h, ctx, active, "ll.nav.section_records",
          {{{"documents", "/app/documents", "ll.nav.documents", kFolder}},
           {{"crm", "/app/crm", "ll.nav.communications", kChatBubbleEllipsis}},
           {{"reminders", "/app/reminders", "ll.nav.reminders", kBell}},
           {{"calendar", "/app/calendar", "ll.calendar.title", kCalendarDots}},
           {{"templates", "/app/templates", "ll.nav.templates", kDocumentText}},
           {tribunal ? Item{"tribunal", "/app/tribunal", "ll.nav.tribunal", kScale} : none}});
  // For an owner who also works as an agent for someone: the three agent pages are added to the
  // owner's menu under a heading of their own. Keys and addresses match those of the agent's menu,
  // so highlighting works the same; the dashboard has another icon, as kHome already marks the
  // owner's own.
  if (!pm && !selfHosted && ctx.hasAgentAssignments)
    section(h, ctx, active, "agent.nav.title",
            {{{"agent-dashboard", "/app/agent/", "agent.nav.dashboard", kUsers}},
             {{"agent-maintenance", "/app/agent/maintenance", "agent.nav.maintenance", kWrenchScrewdriver}},
             {{"agent-inspections", "/app/agent/inspections", "agent.nav.inspections", kShieldCheck}}});
  // Last in the list, as in the agent's menu, so settings and help are found in the same place for
  // each kind of account.
  accountSection(h, ctx, active);
  h.Markup("</nav>");
  footer(h, ctx);
  // Ends the outer box opened at the start; the footer must come before this and after the list is
  // closed, or it would scroll with the entries.
  h.Markup("</div>");
}

}  // namespace html
