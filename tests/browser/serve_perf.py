"""grimkit serve's figures (docs/perf/serve.md), measured side by side:

    serve_perf.py GRIMKIT FIXTURE_MAKER BENCH_ARCHIVE_MAKER [ROUNDS]

- the 8,000-entry benchmark archive: the time from navigation to the tree's
  first view painted (the page's "grimkit-tree-painted" mark) in headless
  Chromium, and the longest task while the whole tree, every folder open,
  is scrolled;
- the answer time of a 256x256 and of a 4096x4096 texture's preview, and
  `grimkit extract` of the 4096x4096 texture, interleaved round by round;
- 50 preview requests for 4096x4096 textures at once: every answer, and the
  server's peak memory (VmHWM) against archive + j x (8 x image) + 64 MiB.
Medians of ROUNDS rounds (default 7)."""

import os
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "programs", "grimkit", "serve"))
sys.path.insert(0, HERE)
import serve_harness  # noqa: E402
from serve_browser_test import start_browser  # noqa: E402

GRIMKIT = [os.path.abspath(sys.argv[1])]
MAKER, BENCH_MAKER = sys.argv[2], sys.argv[3]
ROUNDS = int(sys.argv[4]) if len(sys.argv) > 4 else 7


def peak_memory(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


def tree_figures(archive):
    with serve_harness.Server(GRIMKIT, [archive]) as server:
        browser = start_browser()
        drawn, longest = [], []
        try:
            for _ in range(ROUNDS):
                browser.get(server.url)
                for _ in range(400):
                    mark = browser.execute_script(
                        "const m = performance.getEntriesByName('grimkit-tree-painted'); return m.length ? m[0].startTime : null")
                    if mark is not None:
                        break
                    time.sleep(0.01)
                drawn.append(mark)
                # Every folder opened (the page's own tree, global to its
                # scripts), then scrolled from top to bottom.
                rows = browser.execute_script("""
                    const open = (node) => { if (node.children && node.children.length) { node.open = true;
                                             node.children.forEach(open); } };
                    files.forEach(open); flatten(); render(); return rows.length;""")
                longest.append(browser.execute_async_script("""
                    const done = arguments[0];
                    let longest = 0;
                    const observer = new PerformanceObserver((list) => {
                      for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
                    });
                    observer.observe({ entryTypes: ['longtask'] });
                    const tree = document.getElementById('tree');
                    const step = () => {
                      tree.scrollTop += tree.clientHeight;
                      if (tree.scrollTop + tree.clientHeight < tree.scrollHeight) requestAnimationFrame(step);
                      else setTimeout(() => { observer.disconnect(); done(longest); }, 100);
                    };
                    requestAnimationFrame(step);"""))
        finally:
            browser.quit()
        server.stop()
    return statistics.median(drawn), max(drawn), max(longest), rows


def timed(action):
    started = time.perf_counter()
    action()
    return time.perf_counter() - started


def server_time(answer):
    """The server's own time for an answer (its Server-Timing header), in seconds."""
    assert answer[0] == 200, answer[:2]
    return float(answer[1]["server-timing"].split("dur=")[1]) / 1000


def preview_figures(fixtures, out):
    textures = [os.path.join(fixtures, n) for n in ("tex256.ssh", "tex4096.ssh")]
    with serve_harness.Server(GRIMKIT, textures) as server:
        small, small_server, large, large_server, extract = [], [], [], [], []
        for k in range(ROUNDS):
            small.append(timed(lambda: small_server.append(server_time(server.get("/api/files/0/images/0.png")))))
            large.append(timed(lambda: large_server.append(server_time(server.get("/api/files/1/images/0.png")))))
            extract.append(timed(lambda: subprocess.run([*GRIMKIT, "extract", "-q", "-C", os.path.join(out, str(k)),
                                                         textures[1]], check=True)))
        server.stop()
    return [statistics.median(v) for v in (small, small_server, large, large_server, extract)]


def concurrent_figures(fixtures, jobs):
    texture = os.path.join(fixtures, "tex4096.ssh")
    with serve_harness.Server(GRIMKIT, [texture], ["-j", str(jobs)]) as server:
        statuses = []
        lock = threading.Lock()

        def one():
            status = server.get("/api/files/0/images/0.png", timeout=600)[0]
            with lock:
                statuses.append(status)
        threads = [threading.Thread(target=one) for _ in range(50)]
        started = time.perf_counter()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        took = time.perf_counter() - started
        peak = peak_memory(server.process.pid)
        server.stop()
    image = 4096 * 4096 * 4
    bound = os.path.getsize(texture) + jobs * 8 * image + 64 * 1048576
    return statuses.count(200), took, peak, bound


def main():
    root = serve_harness.temporary_folder("grimkit-serve-perf-")
    fixtures = os.path.join(root, "fixtures")
    os.mkdir(fixtures)
    serve_harness.make_fixtures(MAKER, fixtures, 10)
    subprocess.run([MAKER, fixtures, "10", "large"], check=True)
    archive = os.path.join(root, "bench.LNK")
    subprocess.run([BENCH_MAKER, "8000", archive], check=True, stdout=subprocess.DEVNULL)
    median_drawn, worst_drawn, longest, rows = tree_figures(archive)
    print("tree of %d rows: first view drawn %.0f ms after navigation (median of %d, worst %.0f ms); "
          "longest task while scrolling it all: %.0f ms" % (rows, median_drawn, ROUNDS, worst_drawn, longest))
    small, small_server, large, large_server, extract = preview_figures(fixtures, os.path.join(root, "out"))
    print("preview 256x256: %.1f ms at the client, %.1f ms in the server; preview 4096x4096: %.0f ms at the client, "
          "%.0f ms in the server; grimkit extract of it: %.0f ms (ratio %.2f at the client)"
          % (1000 * small, 1000 * small_server, 1000 * large, 1000 * large_server, 1000 * extract, large / extract))
    for jobs in (4,):
        answered, took, peak, bound = concurrent_figures(fixtures, jobs)
        print("50 previews of 4096x4096 at once, -j %d: %d answered in %.1f s; peak memory %.0f MiB, bound %.0f MiB"
              % (jobs, answered, took, peak / 1048576, bound / 1048576))
    subprocess.run(["rm", "-rf", root], check=True)


if __name__ == "__main__":
    main()
