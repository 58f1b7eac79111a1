// Opens a clip's share page in the system's chromium (headless, over the DevTools protocol),
// waits for the video's metadata, seeks to 2 s and reports what the browser saw as one JSON line.
// argv: <folder holding node_modules/puppeteer-core> <chromium> <page URL> <fresh profile folder>
const [, , peer, chromiumPath, url, profile] = process.argv;
const path = require('path');
const chromium = require(path.join(__dirname, '../support/headless-chromium.js'));

async function main() {
  const browser = await chromium.launch(peer, chromiumPath, profile, ['--mute-audio']);
  try {
    const page = await browser.newPage();
    await page.goto(url, {waitUntil: 'load', timeout: 30000});
    const seen = await page.evaluate(async () => {
      const v = document.querySelector('video');
      const event = (name) => new Promise((resolve, reject) => {
        v.addEventListener(name, resolve, {once: true});
        v.addEventListener('error', () => reject(new Error(`video error ${v.error && v.error.code}`)), {once: true});
      });
      if (v.readyState < 1) await event('loadedmetadata');
      const seekable = v.seekable.length ? [v.seekable.start(0), v.seekable.end(0)] : [];
      const seeked = event('seeked');
      v.currentTime = 2;
      await seeked;
      // The picture at the new time is decoded once the element has current data.
      if (v.readyState < 2) await event('loadeddata');
      await new Promise((resolve) => setTimeout(resolve, 100));
      const c = document.createElement('canvas');
      c.width = v.videoWidth;
      c.height = v.videoHeight;
      const g = c.getContext('2d');
      g.drawImage(v, 0, 0);
      const d = g.getImageData(0, 0, c.width, c.height).data;
      let lit = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 90) ++lit;
      return {duration: v.duration, seekable, time: v.currentTime, width: v.videoWidth, height: v.videoHeight,
              lit, pixels: d.length / 4};
    });
    console.log(JSON.stringify(seen));
  } finally {
    await browser.close();
  }
}

chromium.runWithin(60, main);
