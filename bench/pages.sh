# Sourced by bench/load.sh: every GET route of the route tables, timed one by one as each kind of
# account that can open it, and the table of every route over the portfolio sizes and databases.
#
# The routes are the GET routes of the edition's tables (bench/load_tool routes) below /app/ (the
# landlord and the property-manager console), the landlord's task pages (/tasks and the guided tasks
# it links to), /overlord/ (the operator console), the cloud's public directory search and, on the
# applicant host, /apply/ (the applicant area and the tenant portal) and /tradie/; the same routes below /nz and /au are not
# measured again. A route's parameters are filled from the portfolio's ids file. Whatever it answers
# is timed: pages, CSV, PDF, JSON and archive downloads, and a redirect as its own 30x answer. A
# route that cannot be filled, or answers an error, is listed under the table with its answer.
#
# page_routes <routes file> <edition>: "<host kind> <pattern>" of every page route of the edition.
page_routes() {
  awk -v ed="$2" '
    $2 != "GET" { next }
    $1 == "app" && ($3 ~ /^\/app\// || (ed == "cloud" && $3 ~ /^\/overlord\//)) { print $1, $3 }
    $1 == "app" && $3 ~ /^\/(tasks|new-tenancy|end-tenancy|lodge-bond|import-bank|send-arrears-notice)$/ { print $1, $3 }
    $1 == "app" && ed == "cloud" && $3 == "/property-managers/search" { print $1, $3 }
    $1 == "apply" && ed == "cloud" && $3 ~ /^\/(apply|tradie)\// { print $1, $3 }' "$1" | sort -u
}

# session_of <pattern> <host kind>: which account reads the page (landlord, pm, agent, operator,
# tenant, tradie, applicant), or "" when the portfolio has no such account.
session_of() {
  case "$2:$1" in
    app:/app/pm/* | app:/app/pm) echo pm ;;
    app:/app/agent/* | app:/app/agent) echo agent ;;
    app:/overlord/*) echo operator ;;
    apply:/apply/my-tenancy* | apply:/apply/receipt/* | apply:/apply/documents/tenancy/* | apply:/apply/inspections/* | \
      apply:/apply/maintenance* | apply:/apply/neighbourhood*) echo tenant ;;
    apply:/tradie/*) echo tradie ;;
    apply:*) echo applicant ;;
    *) echo landlord ;;
  esac
}

# fill <pattern> <ids file> [account kind]: the path with each parameter filled from the ids file, or
# "!<parameter>" for the first that cannot be. A parameter takes the id of the collection named
# before it (/app/tenancies/{id} a tenancy), or its own name's (tenancyID); read as the manager, the
# manager's rows (pm-tenancy) where the ids file has them, as the agent the rows delegated to it
# (agent-property), else the manager's, as the tenant the rows of the tenant's tenancy
# (tenant-inspection) where the file has them; on the operator's pages the owner's account.
fill() {
  awk -v pattern="$1" -v who="${3:-}" '
    { id[$1] = $2 }
    END {
      n = split(pattern, seg, "/"); out = ""; op = (pattern ~ /^\/overlord\//)
      if (who == "") who = (pattern ~ /^\/app\/pm(\/|$)/) ? "pm" : (pattern ~ /^\/app\/agent(\/|$)/) ? "agent" : ""
      pm = (who == "pm"); ag = (who == "agent")
      kind["properties"] = "property"; kind["property"] = "property"; kind["tenancies"] = "tenancy";
      kind["tenancy"] = "tenancy"; kind["tenants"] = "tenant"; kind["transactions"] = "transaction";
      kind["inspections"] = "inspection"; kind["reminders"] = "reminder"; kind["crm"] = "communication";
      kind["comms"] = "communication"; kind["contacts"] = "landlord-contact"; kind["landlords"] = "landlord-contact";
      kind["tenancyID"] = "tenancy"; kind["propertyID"] = "property"; kind["owners"] = "owner-id";
      kind["accounts"] = "owner-id"; kind["expenses"] = "expense"; kind["maintenance"] = "maintenance";
      kind["documents"] = "document"; kind["recharges"] = "recharge"; kind["tradies"] = "tradie";
      kind["custom"] = "custom-template"; kind["import"] = "import"; kind["statements"] = "statement";
      kind["viewings"] = "viewing"; kind["share"] = "share"; kind["accessToken"] = "share-access"; kind["i"] = "invite";
      kind["txnFile"] = "receipt"; kind["templates"] = "template"; kind["applicants"] = "applicant-share";
      kind["tribunal"] = "tribunal"; kind["agentID"] = "agent-id"; kind["docID"] = "tenant-document"
      kind["esign"] = "esign"; kind["cardID"] = "reference-card"; kind["invoices"] = "invoice"
      kind["pkg_id"] = "evidence-package"; kind["build"] = "evidence-build"; kind["photoID"] = "maintenance-photo"
      kind["itemID"] = "inspection-item"; kind["reset-password"] = "reset-token"; kind["verify-email"] = "verify-token"
      kind["refCode"] = "invite"; kind["l"] = "listing-slug"; kind["bug-reports"] = "bug-report"
      for (i = 2; i <= n; i++) {
        s = seg[i]
        if (s ~ /^\{.*\}$/ || s == "*") {
          name = s; gsub(/[{}]/, "", name)
          k = (name in kind) ? kind[name] : kind[seg[i - 1]]
          if (op && seg[i - 1] == "applicants") k = "applicant-id"
          # A new reference check is of the applicant (the profile), not of the share; an item is of
          # its own inspection; a shared profile document is of the applicant.
          if (seg[i - 1] == "applicants" && seg[i + 1] == "reference") k = "applicant-id"
          if (seg[i + 1] == "items") k = "tenant-inspection"
          # An agreement is drawn for a tenancy not yet live.
          if (seg[i + 1] == "agreement.pdf") k = "draft-tenancy"
          if (seg[i - 1] == "doc") k = "share-document"
          if (k == "" || s == "*") { print "!" s; exit }
          if (pm && (("pm-" k) in id)) k = "pm-" k
          if (who == "tenant" && (("tenant-" k) in id)) k = "tenant-" k
          if (ag) k = (("agent-" k) in id) ? "agent-" k : "pm-" k
          if (!(k in id)) { print "!" s; exit }
          s = id[k]
        }
        out = out "/" s
      }
      print (out == "" ? "/" : out)
    }' "$2"
}

# measure_pages <db label> <size> <base URL> <Host of the app> <Host of the applicant host or ""> <ids file>
#               <routes file> <edition> <limited or ""> ; appends to $results, one line a page:
# db size host pattern status kB p50 p99 rps1 rps8 (tab-separated; status "200" when measured, else
# what the page answered).
# Sessions come from the variables sess_landlord, sess_pm, sess_agent, sess_operator, sess_tenant,
# sess_tradie, sess_applicant (a whole Cookie header each). On a rate-limited edition ("limited": the
# cloud, started with its limits raised for the test, RATE_LIMIT_SCALE) the limiters are emptied
# before each page and each run; with CLOUD_SEQ=1 its pages are read SEQ times in a row at one
# connection instead, with no eight-connection figure (as before the limits could be raised).
measure_pages() {
  local kind pattern
  while read -r kind pattern; do
    measure_route "$1" "$2" "$3" "$4" "$5" "$6" "$9" "$kind" "$pattern"
  done < <(page_routes "$7" "$8")
}

# measure_pages_interleaved <db label> <routes file> <edition> <limited or ""> <setter> <count>: as
# measure_pages over several servers at once (one a portfolio size), each page measured on each of
# them in turn before the next page, so that the figures of one page at every size are taken within
# seconds of each other: a drift of the machine's speed over the minutes of a run (a shared host's)
# then moves a page's figures at every size alike, and not its growth. `<setter> <i>` (i from 0 to
# count - 1) sets server i's ctx_size, ctx_base, ctx_apphost, ctx_applyhost, ctx_ids, its sessions
# (sess_*) and page_pid; the high-water marks are followed for each server apart.
measure_pages_interleaved() {
  local db=$1 routes=$2 edition=$3 limited=$4 setter=$5 count=$6 kind pattern i
  local -a hwm_of=()
  while read -r kind pattern; do
    for ((i = 0; i < count; i++)); do
      "$setter" "$i"
      hwm_last=${hwm_of[i]:-}
      # shellcheck disable=SC2154  # the ctx_ variables are the setter's
      measure_route "$db" "$ctx_size" "$ctx_base" "$ctx_apphost" "$ctx_applyhost" "$ctx_ids" "$limited" "$kind" "$pattern"
      hwm_of[i]=$hwm_last
    done
  done < <(page_routes "$routes" "$edition")
}

# account_kinds <pattern> <host kind>: every kind of account the route is read as, the one of its
# area first (session_of), then the other accounts of the same host: on the app host the owner, the
# manager and the agent (the operator's console is the operator's alone), on the applicant host the
# tenant, the applicant and the tradesperson.
account_kinds() {
  local first k
  first=$(session_of "$1" "$2")
  echo "$first"
  [ "$first" = operator ] && return 0
  case "$2" in
    apply) set -- tenant applicant tradie ;;
    *) set -- landlord pm agent ;;
  esac
  for k in "$@"; do [ "$k" = "$first" ] || echo "$k"; done
}

# answer_kind <status> <content type>: what a route answered, as the table names it: page (HTML),
# csv, json, pdf, zip, the status of a redirect or of another success than 200 (303, 204 ...), or the
# content type's subtype (plain, x-ofx ...).
answer_kind() {
  case "$1" in 30[0-9] | 20[1-9]) echo "$1"; return 0 ;; esac
  case "${2%%;*}" in
    text/html) echo page ;;
    text/csv) echo csv ;;
    application/json | */*+json) echo json ;;
    application/pdf) echo pdf ;;
    application/zip | application/x-zip-compressed) echo zip ;;
    *) local t=${2%%;*}; echo "${t#*/}" ;;
  esac
}

# measure_route <db label> <size> <base URL> <Host of the app> <Host of the applicant host or "">
#               <ids file> <limited or ""> <host kind> <pattern>: one route of measure_pages, read as
# each kind of account that can open it (account_kinds): the route's own kind always (what it answers
# is timed, or listed under the table when it cannot be), each other kind when it answers that
# account 200 with other than what a visitor who is not signed in gets (one row per route and kind).
measure_route() {
  local db=$1 size=$2 base=$3 apphost=$4 applyhost=$5 ids=$6 limited=$7 kind=$8 pattern=$9 who first q
  [ -n "${PAGES:-}" ] && ! [[ $pattern =~ $PAGES ]] && return 0
  case "$pattern" in
    */logout* | */sign-out* | /app/auth/* | /overlord/login*)
      printf '%s\n' "$db	$size	$kind	$pattern	not read: signs in or out	-	-	-	-	-	-	$(session_of "$pattern" "$kind")	-	-	-	" >>"$results"
      return 0 ;;
  esac
  # A search box's route is read without a query (it answers at once) and with each of the
  # realistic ones (search_queries), each a row of its own.
  local -a patterns=("$pattern")
  if is_search_box "$pattern"; then
    while read -r q; do patterns+=("$pattern?q=$(urlencode "$q")"); done < <(search_queries)
  fi
  for pattern in "${patterns[@]}"; do
    first=1
    while read -r who; do
      measure_as "$db" "$size" "$base" "$apphost" "$applyhost" "$ids" "$limited" "$kind" "$pattern" "$who" "$first"
      first=
    done < <(account_kinds "${pattern%%\?*}" "$kind")
  done
}

# is_search_box <pattern>: a route a search box reads: one ending in /search, one of the few named
# otherwise that a box reads as the user types (the viewing form's property search, the acceptance
# page's property search), or a list page with a search box over its rows (its q= filter), the
# operator console's accounts and applicants among them.
is_search_box() {
  [[ $1 == */search || $1 == /app/pm/viewings/properties || $1 == /app/applicants/{id}/accept ]] && return 0
  case "$1" in
    /app/tenants | /app/properties | /app/transactions | /app/pm/contacts | /app/pm/team/{agentID}/assign | /app/crm | \
      /app/feedback | /overlord/owners | /overlord/applicants) return 0 ;;
  esac
  return 1
}

# search_queries: the texts every search box is read with (SEARCH_QUERIES, separated by "|"): one
# letter most labels hold, a street of the portfolio, and a tenant's first and last name (which a
# few dozen of the 20,000 tenants at 2,000 properties have).
search_queries() { printf '%s\n' "${SEARCH_QUERIES:-a|Rimu Cres|Ann Ngata}" | tr '|' '\n'; }
urlencode() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$1"; }

# writes_list: each write a user makes through a form, one a line: "<account>|<form page>|<action>|
# <fields set over the form's own>" (space-separated name=value). The page and the action are route
# patterns (fill), a field's {kind} is the ids file's row of that kind (the manager's pm-<kind> as
# the manager), {ledger-end} the portfolio's today, {rise-date} 90 days after it and {post} a text
# of each post's own (a new property's street, a new tenant's e-mail). A {kind} of several rows in the ids file, in a field or a path, takes the next row on each post, so that each
# post is a write of its own where the same one twice would be refused or change nothing: a tenancy
# of each vacant property, a rent change of each of several tenancies. A payment goes to the next
# current tenancy on each post, as a day's payments come from many tenants, not all from one. A page with "~" before it
# gives the CSRF cookie only: the form is drawn by a later step (the rent change's, of hidden
# fields, after the notice's), so its fields are the write's own.
writes_list() {
  cat <<'LIST'
landlord|/app/transactions/new|/app/transactions/new|txn_date={ledger-end} description=BENCH-RENT amount=10.00 tenancy_id={rent-change-tenancy} confirm_duplicate=1
landlord|/app/expenses/new|/app/expenses|property_id={property} category=repairs description=Bench-repair amount=25.00 expense_date={ledger-end}
landlord|~/app/tenancies/{rent-change-tenancy}/rent-increase|/app/tenancies/{rent-change-tenancy}/rent-increase/record|new_rent_cents=61000 payment_frequency=weekly effective_date={rise-date}
landlord|/app/tenancies/new|/app/tenancies|property_id={vacant-property} tenant_id={tenant} start_date={ledger-end} tenancy_type=periodic weekly_rent=600 payment_frequency=weekly
landlord|/app/properties/new|/app/properties|address_line1={post}-Bench-Street suburb=Frankton city=Hamilton postcode=3204 country=NZ property_type=residential bedrooms=3
landlord|/app/tenants/new|/app/tenants|full_name=Bench-Tenant-{post} email=bench-tenant-{post}@example.com phone=0215551000
pm|/app/pm/statements/{id}|/app/pm/statements/{id}/lines|line_type=adjustment description=Bench-line amount_dollars=12.50
LIST
}

# row_kind <kind> <ids file> <account>: the kind of the ids file a {kind} of a write reads: the
# manager's pm-<kind> as the manager where the file has it.
row_kind() {
  if [ "$3" = pm ] && grep -q "^pm-$1 " "$2"; then echo "pm-$1"; else echo "$1"; fi
}
# rows_of <kind> <ids file>: how many rows of the kind the ids file has.
rows_of() { awk -v k="$1" '$1 == k { n++ } END { print n + 0 }' "$2"; }
# fill_rows <text> <post> <ids file> <account> [round]: the text with each {kind} of the ids file
# replaced by its row, the post-th (from 0) of a kind of several; {ledger-end} the portfolio's today,
# {rise-date} 90 days after it (end and rise of measure_writes), a year later for each round (from 0)
# over the rows of a rent change taken again, {post} the post's number after measure_writes' stamp; a {name} of no kind (a route's {id}) is left for fill.
fill_rows() {
  local text=$1 token kind v
  while read -r token; do
    [ -n "$token" ] || continue
    case "$token" in
      "{ledger-end}") v=$end ;;
      "{post}") v=$post_stamp-$2 ;;
      "{rise-date}") if [ "${5:-0}" = 0 ]; then v=$rise; else v=$(date -d "$rise + $5 years" +%F); fi ;;
      *) kind=$(row_kind "${token:1:-1}" "$3" "$4")
         v=$(awk -v k="$kind" -v i="$2" '$1 == k { r[n++] = $2 } END { if (n) print r[i % n] }' "$3") ;;
    esac
    [ -n "$v" ] && text=${text//"$token"/$v}
  done < <(grep -o '{[a-z-]*}' <<<"$text" | sort -u)
  printf '%s\n' "$text"
}

# measure_writes <db label> <size> <base URL> <Host of the app> <ids file> <limited or "">: each write
# of writes_list as the browser posts it: the form's page read as its account (its CSRF cookie), the
# form's fields as the page fills them (form_body.py) with the write's set over them and the CSRF
# token, posted WRITE_REPS times (20) in a row on one kept-alive connection after three not
# counted; each a row of $results ("POST <action>", its answer the redirect's status). A write that
# is refused on any post (an answer other than a redirect, or one back to the form with an error),
# or whose rows of a kind taken one a post are fewer than its posts, is listed under the table and
# said at once on standard error; but a rent change (a write with a {rise-date}) takes its
# tenancies again when it has more posts than they are, each round's rise a year after the last,
# as a landlord records the next year's rise, and a payment (a write that confirms a duplicate)
# takes its tenancies again as a tenant's next payment.
measure_writes() {
  local db=$1 size=$2 base=$3 apphost=$4 ids=$5 limited=$6 who page action fields path var cookie csrf
  local body k v kv end rise out n=${WRITE_REPS:-20} warm=3 bad i token kind short posts label again cycle
  local -a args apaths curls rounds
  end=$(id_of ledger-end "$ids")
  [ -n "$end" ] || end=$(date +%F)
  rise=$(date -d "$end + 90 days" +%F)
  posts=$((warm + n))
  # What makes each post's {post} its own on this server, whatever was written to its data before.
  local post_stamp
  post_stamp=$(date +%s%N)
  while IFS='|' read -r who page action fields; do
    [ -n "${PAGES:-}" ] && ! [[ $action =~ $PAGES ]] && continue
    answer=- rows=- bytes=- note=
    # The row is the route's: a kind taken one a post shows as its {id}.
    label=$action
    while read -r token; do [ -z "$token" ] || label=${label//"$token"/"{id}"}; done < <(grep -o '{[a-z-]*}' <<<"$action" || true)
    emitw() { local IFS=$'\t'; printf '%s\n' "$db	$size	app	POST:$label	$*	$who	${answer:--}	-	-	$note" >>"$results"; }
    refused() { echo "POST $label ($db, $size properties, as $who): $1" >&2; emitw "$1" - - - - - -; }
    var="sess_$who"; cookie=${!var:-}
    if [ -z "$cookie" ]; then emitw "not signed in as $who" - - - - - -; continue; fi
    # Each kind taken one a post has a row for every post (or, for a rent change or a payment, the
    # rows are taken again round after round: cycle, the fewest rows of such a kind).
    short= cycle=0
    while read -r token; do
      kind=$(row_kind "${token:1:-1}" "$ids" "$who")
      k=$(rows_of "$kind" "$ids")
      [ "$k" -gt 1 ] && [ "$k" -lt "$posts" ] || continue
      if [[ $fields == *"{rise-date}"* || $fields == *"confirm_duplicate=1"* ]]; then
        { [ "$cycle" = 0 ] || [ "$k" -lt "$cycle" ]; } && cycle=$k
      else
        short="$k rows of $kind for $posts posts"
      fi
    done < <(grep -o '{[a-z-]*}' <<<"$page $action $fields" | sort -u)
    if [ -n "$short" ]; then refused "$short"; continue; fi
    rounds=()
    for ((i = 0; i < posts; i++)); do rounds+=($((cycle > 0 ? i / cycle : 0))); done
    path=$(fill "$(fill_rows "${page#\~}" 0 "$ids" "$who")" "$ids" "$who")
    apaths=()
    for ((i = 0; i < posts; i++)); do apaths+=("$(fill "$(fill_rows "$action" "$i" "$ids" "$who" "${rounds[i]}")" "$ids" "$who")"); done
    if [ "${path:0:1}" = "!" ] || [ "${apaths[0]:0:1}" = "!" ]; then emitw "parameter not filled" - - - - - -; continue; fi
    [ -n "$limited" ] && curl -s -o /dev/null -X POST -H "Host: $apphost" "$base/testing/flush-rate-limits"
    csrf=$(curl -sk -D "$work/write.h" -o "$work/write.page" -H "Host: $apphost" -H "Cookie: $cookie" "$base$path" >/dev/null
      sed -n 's/^[Ss]et-[Cc]ookie: tb_csrf=\([^;][^;]*\);.*/\1/p' "$work/write.h" | tail -1)
    if [ -z "$csrf" ]; then emitw "its form page gave no CSRF cookie" - - - - - -; continue; fi
    # Each post's body (its own rows), then every post on one connection (curl keeps it alive
    # from one transfer to the next).
    curls=()
    for ((i = 0; i < posts; i++)); do
      args=()
      for kv in $fields; do
        k=${kv%%=*} v=${kv#*=}
        args+=("$k=$(fill_rows "$v" "$i" "$ids" "$who" "${rounds[i]}")")
      done
      if [ "${page:0:1}" = "~" ]; then
        body=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.urlencode([tuple(a.split("=", 1)) for a in sys.argv[1:]]))' \
          "${args[@]}" "_csrf=$csrf")
      elif ! body=$(python3 "$(dirname "${BASH_SOURCE[0]}")/form_body.py" "$work/write.page" "${apaths[i]%%\?*}" "${args[@]}" "_csrf=$csrf"); then
        body=
        break
      fi
      printf '%s' "$body" >"$work/write.body.$i"
      [ "$i" = 0 ] || curls+=(--next)
      curls+=(-sk -H "Host: $apphost" -H "Cookie: $cookie; tb_csrf=$csrf" -H "Content-Type: application/x-www-form-urlencoded"
        --data-binary "@$work/write.body.$i" -o /dev/null -w '%{http_code} %{time_total} %{num_connects} %{redirect_url}\n' "$base${apaths[i]}")
    done
    if [ -z "$body" ]; then emitw "its form page has no form posting to it" - - - - - -; continue; fi
    [ -n "$limited" ] && curl -s -o /dev/null -X POST -H "Host: $apphost" "$base/testing/flush-rate-limits"
    out=$(client curl "${curls[@]}" || true)
    rm -f "$work"/write.body.*
    bad=$(printf '%s\n' "$out" | awk -v n="$posts" '$1 !~ /^30[0-9]$/ || $4 ~ /ERR/ { print "post " NR " of " n " answered " $1 ($4 == "" ? "" : " to " $4); exit }
      END { if (NR < n) print "answered " NR " of " n " posts" }' | head -1)
    answer=$(printf '%s\n' "$out" | awk 'NR == 1 { print $1 }')
    if [ -n "$bad" ] || [ -z "$out" ]; then refused "${bad:-answered nothing}"; continue; fi
    note="to $(printf '%s\n' "$out" | awk 'NR == 1 { print $4 }' | sed "s|^$base||; s|?.*||")"
    # A post after the first that opened a connection of its own (the server closed the last) is noted.
    again=$(printf '%s\n' "$out" | awk 'NR > 1 && $3 > 0 { n++ } END { print n + 0 }')
    [ "$again" = 0 ] || note="$note, $again posts on a new connection"
    read -r rps p50 p99 < <(printf '%s\n' "$out" | tail -n +$((warm + 1)) | awk '{ print $2 * 1000 }' | sort -n | awk '
      { t[NR] = $1; sum += $1 }
      END { p = int(NR * 0.99 + 0.5); if (p > NR) p = NR; if (p < 1) p = 1
            printf "%.0f %.2f %.2f\n", NR * 1000 / sum, t[int((NR + 1) / 2)], t[p] }')
    emitw 200 - "$p50" "$p99" "$rps" - -
  done < <(writes_list)
}


# measure_as <the nine of measure_route> <account kind> <1 when the route's own kind, else "">: the
# route read as that account. Appends one line to $results (tab-separated): db size host pattern
# status kB p50 p99 rps1 rps8 8c/1c account answer rows bytes note; status "200" when timed (also for
# a redirect, whose own answer is timed: answer "303", and another success: "204"), else what the
# route answered. rows: a CSV's lines below its header, an OFX statement's transactions, a page's
# items; note: where a redirect points, "public" for what a visitor not signed in gets too.
measure_as() {
  local db=$1 size=$2 base=$3 apphost=$4 applyhost=$5 ids=$6 limited=$7 kind=$8 pattern=$9 who=${10} own=${11}
  local path host cookie probe status bytes ctype redirect anon one eight answer rows=- note="" accept="text/html"
  emit() { local IFS=$'\t'; printf '%s\n' "$db	$size	$kind	$pattern	$*	$who	${answer:--}	$rows	${bytes:--}	$note" >>"$results"; }
  if [ -z "$who" ]; then [ -n "$own" ] && emit "no account of its kind in the portfolio" - - - - - -; return 0; fi
  local var="sess_$who"
  cookie=${!var:-}
  if [ -z "$cookie" ]; then [ -n "$own" ] && emit "not signed in as $who" - - - - - -; return 0; fi
  path=$(fill "$pattern" "$ids" "$who")
  if [ "${path:0:1}" = "!" ]; then [ -n "$own" ] && emit "parameter ${path:1} not filled" - - - - - -; return 0; fi
  host=$apphost
  [ "$kind" = apply ] && host=$applyhost
  [ -n "$limited" ] && curl -s -o /dev/null -X POST -H "Host: $apphost" "$base/testing/flush-rate-limits"
  # Read as the browser reads it: a navigation (a page, a download, a redirect) asks for HTML; what
  # answers JSON is then read as a script's fetch asks for it.
  probe=$(curl -sk -o "$work/probe.body" -w '%{http_code}|%{size_download}|%{content_type}|%{redirect_url}' \
    -H "Host: $host" -H "Cookie: $cookie" -H "Accept: $accept" "$base$path")
  IFS='|' read -r status bytes ctype redirect <<<"$probe"
  if [ "$status" = 200 ] && [ "$(answer_kind 200 "$ctype")" = json ]; then
    accept="application/json"
    probe=$(curl -sk -o "$work/probe.body" -w '%{http_code}|%{size_download}|%{content_type}|%{redirect_url}' \
      -H "Host: $host" -H "Cookie: $cookie" -H "Accept: $accept" "$base$path")
    IFS='|' read -r status bytes ctype redirect <<<"$probe"
  fi
  note_hwm "$db" "$size" "$path" "one request"
  answer=$(answer_kind "$status" "$ctype")
  case "$status" in
    200) ;;
    20[1-9]) [ -n "$own" ] || return 0 ;;
    30[0-9]) [ -n "$own" ] || return 0
             note="to ${redirect#"$base"}" ;;
    *) [ -n "$own" ] && emit "answered $status${redirect:+ to ${redirect#"$base"}}" - - - - - -; return 0 ;;
  esac
  [ "$answer" = csv ] && rows=$(awk 'END { print (NR > 0 ? NR - 1 : 0) }' "$work/probe.body")
  # A page's rows are the items it lists: its table rows, list items, a picker's options and its
  # radio buttons and tick boxes (the shell's few count at every size alike).
  [ "$answer" = page ] && rows=$(awk '{ n += gsub(/<(tr|li|option)[ >]|<input type="(radio|checkbox)"/, "&") } END { print n + 0 }' "$work/probe.body")
  # An OFX statement's rows are its transactions (awk, which counts none without failing: grep -c
  # fails on a statement with none, and the run stops with it).
  [ "$answer" = x-ofx ] && rows=$(awk '/<STMTTRN>/ { n++ } END { print n + 0 }' "$work/probe.body")
  anon=$(curl -sk -o /dev/null -w '%{http_code} %{size_download} %{redirect_url}' -H "Host: $host" -H "Accept: $accept" "$base$path")
  if [ "$anon" = "$status $bytes $redirect" ]; then
    [ -n "$own" ] || return 0
    note="public${note:+, $note}"
  fi
  local kb
  kb=$(awk -v b="$bytes" 'BEGIN { printf (b < 10240 ? "%.1f" : "%.0f"), b / 1024 }')
  if [ -n "$limited" ] && [ "${CLOUD_SEQ:-0}" = 1 ]; then
    one=()
    for _ in $(seq 1 "$PAGE_REPS"); do
      one+=("$(HOSTH=$host COOKIE=$cookie ACCEPT=$accept EXPECT=$status seq_page "$base$path" "$base" "$apphost")")
    done
    emit 200 "$kb" "$(pick 2 "${one[@]}")" "$(pick 3 "${one[@]}")" "$(pick 1 "${one[@]}")" - -
  else
    one=(); eight=()
    for _ in $(seq 1 "$PAGE_REPS"); do
      [ -n "$limited" ] && curl -s -o /dev/null -X POST -H "Host: $apphost" "$base/testing/flush-rate-limits"
      one+=("$(HOSTH=$host COOKIE=$cookie ACCEPT=$accept wrk_page "$base$path" 1 1)")
      # EIGHT=0: one connection only (no eight-connection run, as for a slow route below).
      [ "${EIGHT:-1}" = 1 ] || continue
      [ -n "$limited" ] && curl -s -o /dev/null -X POST -H "Host: $apphost" "$base/testing/flush-rate-limits"
      eight+=("$(HOSTH=$host COOKIE=$cookie ACCEPT=$accept wrk_page "$base$path" 2 8)")
    done
    [ "${EIGHT:-1}" = 1 ] || eight=("-")
    # A route slower than the run gives wrk no finished request: it is read SEQ_SLOW times in a row
    # instead (one connection only).
    if [ "$(pick 1 "${one[@]}")" = 0 ]; then
      one=("$(HOSTH=$host COOKIE=$cookie ACCEPT=$accept EXPECT=$status N=${SEQ_SLOW:-5} curl_seq "$base$path")")
      eight=("-")
    fi
    # The scaling is each run at eight connections over the run at one just before it, the median of
    # those ratios: the two runs of a pair are seconds apart, so a drift of the machine's speed
    # between repetitions (a shared host's) cancels in each ratio.
    local ratios=(-) i
    if [ "${eight[0]}" != - ]; then
      ratios=()
      for i in "${!one[@]}"; do
        ratios+=("$(awk -v a="${one[$i]%% *}" -v b="${eight[$i]%% *}" 'BEGIN { if (a > 0 && b > 0) printf "%.3f", b / a; else print 0 }')")
      done
    fi
    # The client must not be what eight connections measure: a run where wrk kept its two threads
    # (or the client's cores, when CLIENT_CPUS has fewer) 85% busy or more is noted, its rate being
    # the client's as much as the server's (CLIENT_CPUS then needs cores of its own, and more).
    if [ "${eight[0]}" != - ]; then
      local wrkcpu cores
      wrkcpu=$(pick 4 "${eight[@]}")
      cores=$(client nproc)
      [ "$cores" -le 2 ] || cores=2
      if awk -v c="$wrkcpu" -v n="$cores" 'BEGIN { exit !(c >= 0.85 * n) }'; then
        note="${note:+$note, }client busy at eight (wrk $wrkcpu cores)"
      fi
    fi
    emit 200 "$kb" "$(pick 2 "${one[@]}")" "$(pick 3 "${one[@]}")" "$(pick 1 "${one[@]}")" "$(pick 1 "${eight[@]}")" \
      "$(if [ "${ratios[0]}" = - ]; then echo -; else printf '%s\n' "${ratios[@]}" | median; fi)"
    note_hwm "$db" "$size" "$path" "eight connections"
  fi
}

# note_hwm <db> <size> <path> <what>: when the server's high-water mark of resident memory ($page_pid)
# rose by 4 MB or more since the last look, a line "<MB before> <MB after> <db> <size> <path> (<what>)"
# in $work/hwm, which rss_lines reads.
note_hwm() {
  [ -n "${page_pid:-}" ] && [ -r "/proc/$page_pid/status" ] || return 0
  local now
  now=$(( $(awk '/^VmHWM/ { print $2 }' "/proc/$page_pid/status") / 1024 ))
  if [ -n "${hwm_last:-}" ] && [ "$now" -ge $(( hwm_last + 4 )) ]; then
    echo "${hwm_last:-0} $now $1 $2 $3 ($4)" >>"$work/hwm"
  fi
  hwm_last=$now
}

# wrk_page <url> <threads> <conns>: "req/s p50-ms p99-ms client-cores" of one wrk run (HOSTH,
# COOKIE); client-cores is wrk's own CPU time over the run's (user and system, in cores).
wrk_page() {
  local out cpu TIMEFORMAT='%U %S %R'
  out=$work/wrk-page.out
  cpu=$( { time client wrk -t"$2" -c"$3" -d"$PAGE_DURATION" --latency "$1" -H "Host: $HOSTH" -H "Cookie: $COOKIE" \
    -H "Accept: ${ACCEPT:-text/html}" >"$out"; } 2>&1 | awk 'END { printf "%.2f", ($3 > 0) ? ($1 + $2) / $3 : 0 }')
  awk -v cpu="$cpu" '
    function ms(s,  u, v) { u = s; gsub(/[0-9.]/, "", u); v = s; gsub(/[a-z]/, "", v);
                            return (u == "us") ? v / 1000 : (u == "s") ? v * 1000 : v }
    /Requests\/sec/ { rps = $2 }
    $1 == "50%" { p50 = ms($2) }
    $1 == "99%" { p99 = ms($2) }
    /Non-2xx/ { bad = 1 }
    END { if (bad) print "0 0 0 0"; else printf "%.0f %.2f %.2f %s\n", rps, p50, p99, cpu }' "$out"
}

# seq_page <url> <base URL> <Host of the app>: "req/s p50-ms p99-ms" of SEQ requests one after another on one
# kept-alive connection right after the limiters are emptied ("0 0 0" when one of them did not
# answer 200). Three requests before them are not counted: the first use of a page's statements on
# a pooled connection prepares them.
seq_page() {
  curl -s -o /dev/null -X POST -H "Host: $3" "$2/testing/flush-rate-limits"
  N=$SEQ curl_seq "$1"
}

# curl_seq <url>: "req/s p50-ms p99-ms" of N requests in a row on one kept-alive connection after
# three not counted ("0 0 0" when one of them did not answer 200); HOSTH, COOKIE.
curl_seq() {
  local args=() warm=3 out
  for _ in $(seq 1 $((warm + N))); do args+=(-o /dev/null "$1"); done
  out=$(client curl -sk -H "Host: $HOSTH" -H "Cookie: $COOKIE" -H "Accept: ${ACCEPT:-text/html}" \
    -w '%{http_code} %{time_total}\n' "${args[@]}")
  if [ -z "$out" ] || printf '%s\n' "$out" | awk -v want="${EXPECT:-200}" '$1 != want { bad = 1 } END { exit !bad }'; then
    echo "0 0 0"; return
  fi
  printf '%s\n' "$out" | tail -n +$((warm + 1)) | awk '{ print $2 * 1000 }' | sort -n | awk '
    { t[NR] = $1; sum += $1 }
    END { p = int(NR * 0.99 + 0.5); if (p > NR) p = NR; if (p < 1) p = 1
          printf "%.0f %.2f %.2f\n", NR * 1000 / sum, t[int((NR + 1) / 2)], t[p] }'
}

pick() { printf '%s\n' "${@:2}" | cut -d' ' -f"$1" | median; }

# pages_table <results file> <sizes...>: one row per route, account kind and database: what it
# answers (page, csv, json, pdf, zip, a redirect's status), kB at each size, p50 and p99 at one
# connection at each size with the growth of p50 from each size to the next, req/s at eight
# connections and its ratio to one connection's at each size, and the lines the row is over:
#   p99   a page's, JSON's or redirect's p99 at one connection 5 ms or more on SQLite (the
#         self-hosted edition and the cloud's on SQLite), 10 ms or more on PostgreSQL;
#   csv   a CSV's p99 over 5 ms plus 1 ms per 100 rows it writes, an OFX statement's per 100
#         transactions (on either database: such a file's only line by time);
#   grows p50 more than 1.5x from a size of 500 or more to the next (500 to 2,000) and faster than
#         both its bytes and its rows (a CSV's lines, an OFX statement's transactions, a page's
#         table rows, list items, options, radio buttons and tick boxes, when 10 or more) by more
#         than GROWTH_MARGIN (0.15: the same route on the same build moves by that much from one
#         run to the next); a row within the line by its rows alone, or by the margin, is noted so.
# PDFs, archives and images are timed and shown without a line. Then the rows over a line, and the
# routes not measured with what they answered.
pages_table() {
  local file=$1
  shift
  awk -F'\t' -v sizes="$*" -v margin="${GROWTH_MARGIN:-0.15}" '
    BEGIN { ns = split(sizes, S, " ") }
    { who = (NF >= 12 && $12 != "") ? $12 : "-"
      key = $3 " " $4 " " who; db = $1; sz = $2
      if (!(key in seen)) { seen[key] = 1; order[++nk] = key }
      if (!((db) in dbseen)) { dbseen[db] = 1; dbs[++nd] = db }
      st[key, db, sz] = $5
      if ($5 == "200" && $7 + 0 == 0) st[key, db, sz] = "no request finished in the run"
      else if ($5 == "200") { kb[key, db, sz] = $6; p50[key, db, sz] = $7; p99[key, db, sz] = $8; r1[key, db, sz] = $9; r8[key, db, sz] = $10
                              if (NF >= 11 && $11 != "-" && $11 + 0 > 0) rr[key, db, sz] = $11
                              ans[key, db] = (NF >= 13 && $13 != "-") ? $13 : "page"
                              if (NF >= 14 && $14 != "-") rows[key, db, sz] = $14
                              if (NF >= 15 && $15 != "-") by[key, db, sz] = $15
                              if (NF >= 16 && $16 != "") note[key, db] = $16 }
    }
    function cell(a, key, db, i,   s, v) {
      s = ""
      for (i = 1; i <= ns; i++) {
        v = ((key, db, S[i]) in a) ? a[key, db, S[i]] : (((key, db, S[i]) in st) ? "x" : "")
        if (v == "0") v = "x"
        if (v == "") v = "."
        s = s (i > 1 ? " / " : "") v
      }
      return s
    }
    function growth(key, db, i,   a, b) {
      a = p50[key, db, S[i]]; b = p50[key, db, S[i + 1]]
      return (a > 0 && b > 0) ? sprintf("%.2fx", b / a) : "-"
    }
    function ratio(key, db,   s, i, a, b) {
      s = ""
      for (i = 1; i <= ns; i++) {
        a = r1[key, db, S[i]]; b = r8[key, db, S[i]]
        if ((key, db, S[i]) in rr) s = s (i > 1 ? " / " : "") sprintf("%.2fx", rr[key, db, S[i]])
        else s = s (i > 1 ? " / " : "") ((a > 0 && b > 0 && b != "-") ? sprintf("%.2fx", b / a) : "-")
      }
      return s
    }
    function addnote(key, db, s) { note[key, db] = note[key, db] (note[key, db] == "" ? "" : "; ") s }
    # lines: the lines the row is over ("" when none).
    function lines(key, db,   t, out, lim, at, i, c, g, bg, rg, a, b, file) {
      t = ans[key, db]; out = ""
      if (t ~ /^(pdf|zip|x-zip-compressed|octet-stream|png|jpeg|gif|webp)$/) return ""
      lim = (db ~ /^PG/) ? 10 : 5; at = ""
      # A CSV or an OFX statement is held to the line by its rows (below) only.
      file = (t == "csv" || t == "x-ofx")
      if (!file)
        for (i = 1; i <= ns; i++)
          if (((key, db, S[i]) in p99) && p99[key, db, S[i]] + 0 >= lim) at = at (at == "" ? "" : ", ") S[i] ": " p99[key, db, S[i]]
      if (at != "") out = "p99>=" lim "ms (" at ")"
      if (file) {
        at = ""
        for (i = 1; i <= ns; i++) if (((key, db, S[i]) in p99) && ((key, db, S[i]) in rows)) {
          c = 5 + rows[key, db, S[i]] / 100
          if (p99[key, db, S[i]] + 0 > c) at = at (at == "" ? "" : ", ") sprintf("%s: %d rows, limit %.1f ms", S[i], rows[key, db, S[i]], c)
        }
        if (at != "") out = out (out == "" ? "" : "; ") "csv over 5 ms + 1 ms/100 rows (" at ")"
      }
      for (i = 1; i < ns; i++) {
        if (S[i] + 0 < 500) continue
        a = p50[key, db, S[i]]; b = p50[key, db, S[i + 1]]
        if (!(a > 0 && b > 0)) continue
        g = b / a; bg = (by[key, db, S[i]] > 0 && by[key, db, S[i + 1]] > 0) ? by[key, db, S[i + 1]] / by[key, db, S[i]] : 1
        # A page of fewer than 10 items (its page links, say) is held to its bytes alone.
        rg = (rows[key, db, S[i]] >= (file ? 1 : 10) && rows[key, db, S[i + 1]] > 0) ? rows[key, db, S[i + 1]] / rows[key, db, S[i]] : 0
        if (g <= 1.5 || g <= bg) continue
        if (g <= rg) { addnote(key, db, sprintf("grows %.2fx from %s to %s with its rows (%d to %d, %.2fx; bytes %.2fx)", g, S[i], S[i + 1], rows[key, db, S[i]], rows[key, db, S[i + 1]], rg, bg)); continue }
        og = (rg > bg) ? rg : bg
        if (g <= og * (1 + margin)) { addnote(key, db, sprintf("grows %.2fx from %s to %s, %.0f%% over its output (bytes %.2fx%s): within the %.0f%% margin", g, S[i], S[i + 1], (g / og - 1) * 100, bg, rg > 0 ? sprintf(", rows %.2fx", rg) : "", margin * 100)); continue }
        out = out (out == "" ? "" : "; ") sprintf("grows %.2fx from %s to %s, bytes %.2fx%s", g, S[i], S[i + 1], bg, rg > 0 ? sprintf(", rows %.2fx", rg) : "")
      }
      return out
    }
    END {
      hdr = sprintf("| %-50s | %-9s | %-12s | %-6s | %-16s | %-24s |", "route", "as", "db", "answer", "kB", "1c p50 ms")
      for (i = 1; i < ns; i++) hdr = hdr sprintf(" %9s |", S[i + 1] "/" S[i])
      hdr = hdr sprintf(" %-24s | %-24s | %-20s | %s | %s |", "1c p99 ms", "8c req/s", "8c/1c", "over a line", "note")
      print hdr
      line = "|"; for (c = 1; c <= 11 + ns - 1; c++) line = line "---|"; print line
      measured = 0; over = 0
      for (k = 1; k <= nk; k++) for (d = 1; d <= nd; d++) {
        key = order[k]; db = dbs[d]; any = 0
        for (i = 1; i <= ns; i++) if ((key, db, S[i]) in p50) any = 1
        if (!any) continue
        measured++
        split(key, kp, " ")
        fl = lines(key, db)
        if (fl != "") { over++; flagged[over] = sprintf("%s%s (%s, %s, %s): %s", (kp[1] == "apply" ? "apply: " : ""), kp[2], kp[3], db, ans[key, db], fl) }
        row = sprintf("| %-50s | %-9s | %-12s | %-6s | %-16s | %-24s |", (kp[1] == "apply" ? "apply: " : "") kp[2], kp[3], db, ans[key, db], cell(kb, key, db), cell(p50, key, db))
        for (i = 1; i < ns; i++) row = row sprintf(" %9s |", growth(key, db, i))
        row = row sprintf(" %-24s | %-24s | %-20s | %s | %s |", cell(p99, key, db), cell(r8, key, db), ratio(key, db), fl, note[key, db])
        print row
      }
      print ""
      print measured " rows measured (route, account, database). Each cell: the sizes " sizes " (properties); x: not measured at that size (below); .: not run."
      print over " rows over a line:"
      for (i = 1; i <= over; i++) print "  " flagged[i]
      print "Not measured:"
      for (k = 1; k <= nk; k++) for (d = 1; d <= nd; d++) {
        key = order[k]; db = dbs[d]; why = ""
        for (i = 1; i <= ns; i++) {
          if (!((key, db, S[i]) in st) || st[key, db, S[i]] == "200") continue
          w = st[key, db, S[i]]
          if (index(why, w) == 0) why = why (why == "" ? "" : "; ") w
        }
        if (why == "") continue
        split(key, kp, " ")
        printf "  %s %s (%s, %s): %s\n", (kp[1] == "apply" ? "apply:" : ""), kp[2], kp[3], db, why
      }
    }' "$file"
}

# day_patterns <results file> <db label> <size>: the routes (patterns, their query left off) of the
# pages read after a day of use ("<db>+day") whose p50 or p99 is over 1.1x its own before it ("<db>"),
# one a line.
day_patterns() {
  awk -F'\t' -v db="$2" -v sz="$3" '
    $2 != sz || $5 != "200" || $4 ~ /^POST:/ { next }
    { key = $3 SUBSEP $4 SUBSEP $12 }
    $1 == db { b50[key] = $7; b99[key] = $8 }
    $1 == db "+day" { a50[key] = $7; a99[key] = $8 }
    END {
      for (key in a50) if ((key in b50) && b50[key] > 0 && b99[key] > 0 &&
                           (a50[key] / b50[key] > 1.1 || a99[key] / b99[key] > 1.1)) {
        split(key, k, SUBSEP); sub(/\?.*/, "", k[2]); print k[2]
      }
    }' "$1" | sort -u
}

# day_table <results file> <db labels...>: each page read before a day of use ("<db>"), after it
# ("<db>+day") and, where over 1.1x, read once more ("<db>+day again"): its kB, p50 and p99 (ms at
# one connection) before and after, the ratios after over before, and "over 1.1x" where the p50's
# or the p99's ratio is over 1.1 on both reads after (over on the first and within on the second:
# "noise"). Then the writes of the day with their p50 and p99.
day_table() {
  local file=$1
  shift
  awk -F'\t' -v dbs="$*" '
    BEGIN { nd = split(dbs, D, " "); for (i = 1; i <= nd; i++) want[D[i]] = i }
    $5 != "200" { next }
    { db = $1; phase = 0
      if (db ~ /\+day again$/) { phase = 2; sub(/\+day again$/, "", db) }
      else if (db ~ /\+day$/) { phase = 1; sub(/\+day$/, "", db) }
      if (!(db in want)) next
      if ($4 ~ /^POST:/) { if (phase == 1) writes[++nw] = sprintf("  %s %s (%s, %s properties): p50 %s ms, p99 %s ms", $4, $12, db, $2, $7, $8); next }
      key = db SUBSEP $2 SUBSEP $3 SUBSEP $4 SUBSEP $12
      if (!(key in seen)) { seen[key] = 1; order[++nk] = key }
      kb[key, phase] = $6; p50[key, phase] = $7; p99[key, phase] = $8
    }
    function r(a, b) { return (a > 0 && b > 0) ? b / a : 0 }
    END {
      printf "| %-50s | %-9s | %-6s | %5s | %-13s | %-13s | %-13s | %-13s | %-13s | %-11s |\n", "route", "as", "db", "size",
             "kB before/day", "before p50/99", "day p50/99", "ratio p50/99", "again p50/99", "verdict"
      print "|---|---|---|---|---|---|---|---|---|---|"
      over = 0
      for (k = 1; k <= nk; k++) {
        key = order[k]
        if (!((key, 0) in p50) || !((key, 1) in p50)) continue
        split(key, f, SUBSEP)
        r50 = r(p50[key, 0], p50[key, 1]); r99 = r(p99[key, 0], p99[key, 1])
        again = "-"; verdict = ""; twice = ""
        if (r50 > 1.1 || r99 > 1.1) {
          verdict = "over 1.1x"
          if ((key, 2) in p50) {
            g50 = r(p50[key, 0], p50[key, 2]); g99 = r(p99[key, 0], p99[key, 2])
            again = sprintf("%s/%s", p50[key, 2], p99[key, 2])
            twice = sprintf("; read again p50 %.2fx, p99 %.2fx", g50, g99)
            if (!((r50 > 1.1 && g50 > 1.1) || (r99 > 1.1 && g99 > 1.1))) verdict = "noise"
          }
          if (verdict != "noise") flagged[++over] = sprintf("%s (%s, %s, %s): kB %s -> %s, p50 %.2fx, p99 %.2fx%s", (f[3] == "apply" ? "apply: " : "") f[4], f[5], f[1], f[2], kb[key, 0], kb[key, 1], r50, r99, twice)
        }
        printf "| %-50s | %-9s | %-6s | %5s | %-13s | %-13s | %-13s | %-13s | %-13s | %-11s |\n", (f[3] == "apply" ? "apply: " : "") f[4], f[5], f[1], f[2],
               kb[key, 0] "/" kb[key, 1], p50[key, 0] "/" p99[key, 0], p50[key, 1] "/" p99[key, 1], sprintf("%.2fx/%.2fx", r50, r99), again, verdict
      }
      print ""
      print over " pages over 1.1x after the day of use:"
      for (i = 1; i <= over; i++) print "  " flagged[i]
      print "The writes of the day:"
      for (i = 1; i <= nw; i++) print writes[i]
    }' "$file"
}
