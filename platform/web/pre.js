// Before the game starts: the player's files come back from IndexedDB, and the game is told
// where its server is (the page's own origin: the API, the sign-in and push stand-ins and these
// files all come from one server, so no request is cross-origin).
Module.arguments = Module.arguments || ['--server', location.origin + '/'];
Module.preRun = Module.preRun || [];
Module.preRun.push(function() {
  ENV.FONTCONFIG_FILE = '/fonts/fonts.conf';
  // The documents (the player, savedata, pictures) live in IndexedDB; the temporary folder stays
  // in memory. Storage that is refused (private browsing, full) leaves the files in memory for
  // this visit: the game plays on and says nothing, as the desktop game would on a full disk.
  var data = '/home/web_user/.local/share';
  FS.mkdirTree(data);
  try {
    FS.mount(IDBFS, {}, data);
  } catch (e) {
    console.warn('quillora: no lasting storage: ' + e);
    return;
  }
  addRunDependency('quillora-files');
  FS.syncfs(true, function(error) {
    if (error) console.warn('quillora: the kept files could not be read: ' + error);
    removeRunDependency('quillora-files');
    var saving = false;
    var save = function() {
      if (saving) return;
      saving = true;
      FS.syncfs(false, function(error) {
        saving = false;
        if (!error) Module.quilloraSaves = (Module.quilloraSaves || 0) + 1;
        if (error && !Module.quilloraStorageWarned) {
          Module.quilloraStorageWarned = true;
          console.warn('quillora: the files could not be kept: ' + error);
        }
      });
    };
    Module.quilloraSave = save;
    setInterval(save, 1000);
    document.addEventListener('visibilitychange', function() {
      if (document.visibilityState === 'hidden') save();
    });
    window.addEventListener('pagehide', save);
  });
});
