import time, subprocess
import page_test as pt
from launcher_window import DevServer, LauncherWindow
pt.server = DevServer()
try:
    prof = pt.player_profile()
    w, page = pt.open_window(prof)
    time.sleep(2)
    p = prof.home / ".local/share/com.ashgrove.corvane/logs/launcher.log"
    print(p.stat(), repr(p.read_bytes()[:300]), repr(prof.log()[:200]))
    w.quit(); prof.remove()
finally:
    pt.server.stop()
