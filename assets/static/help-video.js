// Help videos: toggleHelpVideo(btn) opens or closes the player of the nearest [data-help-video].
// The player is created on opening and removed on closing, which stops the video.
function toggleHelpVideo(btn) {
  var box = btn.closest('[data-help-video]');
  var panel = box && box.querySelector('.help-video-panel');
  if (!panel) return;
  var ratio = panel.querySelector('[style*="padding-bottom"]');
  if (panel.classList.contains('hidden')) {
    var id = panel.getAttribute('data-video-id') || '';
    // The catalogue only holds ids of this form; anything else never becomes a player address.
    if (!/^[A-Za-z0-9_-]{11}$/.test(id) || !ratio) return;
    box.style.flexBasis = '100%';
    panel.classList.remove('hidden');
    if (!ratio.querySelector('iframe')) {
      var f = document.createElement('iframe');
      f.src = 'https://www.youtube-nocookie.com/embed/' + id + '?rel=0&modestbranding=1';
      f.className = 'absolute inset-0 w-full h-full';
      f.setAttribute('frameborder', '0');
      f.setAttribute('allowfullscreen', '');
      f.setAttribute('allow', 'accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture');
      ratio.appendChild(f);
    }
    panel.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
  } else {
    box.style.flexBasis = '';
    panel.classList.add('hidden');
    var fr = ratio && ratio.querySelector('iframe');
    if (fr) fr.remove();
  }
}
