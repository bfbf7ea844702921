#!/usr/bin/python3
"""Headless Chromium for the web view's end-to-end test, driven line by line on stdin.

  browser_driver.py PROFILE_DIR

Commands (one a line), each answered with one line "ok ..." or "error ...":
  open URL            opens the page
  size                "ok W H": the natural size of the page's picture (0 0 before the first one)
  pic                 "ok DIGEST": a digest of the picture's pixels as the page shows them
  shot PATH           the page's PNG screenshot into PATH
  click X Y           a click at (X, Y) of the picture
  quit
When the browser cannot start, the first line is "skip REASON" and the program ends.
"""
import os
import sys


def answer(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


# The pixels of the displayed picture through a canvas (the page and the picture share an origin).
PIXELS_JS = """
var img = document.getElementById('screen');
if (!img || !img.complete || img.naturalWidth == 0) return '';
var c = document.createElement('canvas');
c.width = img.naturalWidth; c.height = img.naturalHeight;
var g = c.getContext('2d');
g.drawImage(img, 0, 0);
var d = g.getImageData(0, 0, c.width, c.height).data;
var h = 2166136261;
for (var i = 0; i < d.length; i += 4) { h ^= (d[i] >> 3) ^ (d[i + 1] << 5) ^ (d[i + 2] << 11); h = Math.imul(h, 16777619) >>> 0; }
return c.width + 'x' + c.height + ':' + h.toString(16);
"""


def main():
    profile = sys.argv[1]
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.by import By
    except ImportError as e:
        answer("skip python3-selenium is not installed (%s)" % e)
        return 0
    opts = webdriver.ChromeOptions()
    opts.binary_location = "/usr/bin/chromium"
    for a in ("--headless=new", "--user-data-dir=" + profile, "--disable-background-networking",
              "--disable-gpu", "--no-first-run", "--disable-extensions", "--disable-sync",
              "--window-size=1000,700"):
        opts.add_argument(a)
    if os.geteuid() == 0:
        opts.add_argument("--no-sandbox")  # Chromium refuses to run as root inside its sandbox
    try:
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)
    except Exception as e:  # the browser or its driver is missing or cannot start here
        answer("skip headless Chromium does not start: %s" % (str(e).splitlines()[0] if str(e) else type(e).__name__))
        return 0
    answer("ready")
    try:
        for line in sys.stdin:
            cmd = line.split()
            if not cmd:
                continue
            try:
                if cmd[0] == "open":
                    driver.get(cmd[1])
                    answer("ok")
                elif cmd[0] == "size":
                    w, h = driver.execute_script(
                        "var i=document.getElementById('screen');return i?[i.naturalWidth,i.naturalHeight]:[0,0];")
                    answer("ok %d %d" % (w, h))
                elif cmd[0] == "pic":
                    answer("ok " + (driver.execute_script(PIXELS_JS) or "none"))
                elif cmd[0] == "shot":
                    driver.save_screenshot(cmd[1])
                    answer("ok")
                elif cmd[0] == "click":
                    img = driver.find_element(By.ID, "screen")
                    # Offsets from the element's centre; the picture is shown at its natural size.
                    r = driver.execute_script("var b=arguments[0].getBoundingClientRect();return [b.width,b.height];", img)
                    x, y = int(cmd[1]), int(cmd[2])
                    ActionChains(driver).move_to_element_with_offset(img, x - int(r[0] / 2), y - int(r[1] / 2)).click().perform()
                    answer("ok")
                elif cmd[0] == "quit":
                    answer("ok")
                    break
                else:
                    answer("error unknown command " + cmd[0])
            except Exception as e:
                answer("error " + (str(e).splitlines()[0] if str(e) else type(e).__name__))
    finally:
        driver.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
