// The page around the game: what it says while the game loads, and if the game stops. Texts go
// in as text, never as HTML.
var Module = {
  print: function(text) { console.log(text); },
  printErr: function(text) { console.warn(text); },
  setStatus: function(
      text) { document.getElementById('status').textContent = text ? 'Loading Quillora…' : ''; },
  onRuntimeInitialized: function() { document.getElementById('status').textContent = ''; },
  onAbort: function() {
    document.getElementById('status').textContent =
        'Quillora stopped. Reload the page to play again.';
  },
};
