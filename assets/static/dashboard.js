// The home page: suggestions dismissed in this browser stay hidden for 30 days, and the financial
// overview's two charts are drawn from the data the page carries.
(function () {
  var DAY = 24 * 60 * 60 * 1000;

  function refreshSuggestions(box) {
    var shown = box.querySelectorAll('.suggestion-card:not(.hidden)').length;
    box.classList.toggle('hidden', shown === 0);
  }
  function dismissSuggestion(id, button) {
    try { localStorage.setItem('tb_sug_' + id, String(Date.now())); } catch (e) { /* storage refused */ }
    var card = button.closest('.suggestion-card');
    if (card) card.classList.add('hidden');
    var box = document.getElementById('suggestion-cards');
    if (box) refreshSuggestions(box);
  }
  window.dismissSuggestion = dismissSuggestion;

  function initSuggestions() {
    var box = document.getElementById('suggestion-cards');
    if (!box) return;
    box.querySelectorAll('.suggestion-card').forEach(function (card) {
      var at = 0;
      try { at = parseInt(localStorage.getItem('tb_sug_' + card.getAttribute('data-suggestion-id')) || '0', 10) || 0; } catch (e) { at = 0; }
      if (Date.now() - at > 30 * DAY) card.classList.remove('hidden');
    });
    refreshSuggestions(box);
    box.addEventListener('click', function (e) {
      var b = e.target.closest && e.target.closest('[data-dismiss-suggestion]');
      if (!b) return;
      var card = b.closest('.suggestion-card');
      if (card) dismissSuggestion(card.getAttribute('data-suggestion-id'), b);
    });
  }

  function list(el, name) {
    try { return JSON.parse(el.getAttribute(name) || '[]'); } catch (e) { return []; }
  }
  function dollars(v) { return (Number(v) / 100).toFixed(2); }
  // The page's money format: "$19,250", "$1,234.50", "-$4.50" (cents only where the figure has them).
  function money(v) {
    var cents = Math.round(Math.abs(Number(v)) * 100);
    var whole = String(Math.floor(cents / 100)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
    var rest = cents % 100;
    return (Number(v) < 0 ? '-$' : '$') + whole + (rest ? '.' + String(rest).padStart(2, '0') : '');
  }

  function initCharts() {
    var monthly = document.getElementById('tb-chart-monthly');
    if (!monthly || typeof window.Chart === 'undefined') return;
    var labels = list(monthly, 'data-labels');
    var income = list(monthly, 'data-income').map(dollars);
    var expenses = list(monthly, 'data-expenses').map(dollars);
    var cash = document.getElementById('tb-cashflow-chart');
    if (cash) {
      new window.Chart(cash, {
        type: 'bar',
        data: {
          labels: labels,
          datasets: [
            { label: monthly.getAttribute('data-income-label') || 'Income', data: income,
              backgroundColor: 'rgba(16, 185, 129, 0.75)', borderRadius: 4 },
            { label: monthly.getAttribute('data-expenses-label') || 'Expenses', data: expenses,
              backgroundColor: 'rgba(249, 115, 22, 0.75)', borderRadius: 4 }
          ]
        },
        options: {
          responsive: true,
          plugins: { legend: { position: 'top', labels: { font: { size: 12 } } } },
          scales: {
            x: { grid: { display: false }, ticks: { font: { size: 11 } } },
            y: { ticks: { font: { size: 11 }, callback: function (v) { return money(v); } } }
          }
        }
      });
    }
    var byProperty = document.getElementById('tb-chart-property');
    var doughnut = document.getElementById('tb-property-chart');
    if (byProperty && doughnut) {
      var palette = ['rgba(99, 102, 241, 0.82)', 'rgba(16, 185, 129, 0.82)', 'rgba(249, 115, 22, 0.82)',
                     'rgba(59, 130, 246, 0.82)', 'rgba(239, 68, 68, 0.82)', 'rgba(168, 85, 247, 0.82)'];
      var names = list(byProperty, 'data-labels');
      var values = list(byProperty, 'data-values').map(dollars);
      new window.Chart(doughnut, {
        type: 'doughnut',
        data: {
          labels: names,
          datasets: [{ data: values, borderColor: '#fff', borderWidth: 2,
                       backgroundColor: names.map(function (_, i) { return palette[i % palette.length]; }) }]
        },
        options: {
          responsive: true,
          cutout: '60%',
          plugins: {
            legend: { position: 'bottom', labels: { font: { size: 11 }, padding: 10, boxWidth: 12 } },
            tooltip: { callbacks: { label: function (c) { return ' ' + money(c.raw); } } }
          }
        }
      });
    }
  }

  function init() { initSuggestions(); initCharts(); }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();
})();
