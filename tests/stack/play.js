// Opens a clip's share page in the system's chromium (headless, over the DevTools protocol) twice,
// each time waiting for the video's metadata, seeking to the middle and to 1 s and drawing the
// picture there; reports what the browser saw as one JSON line.
// argv: <folder holding node_modules/puppeteer-core> <chromium> <page URL> <fresh profile folder>
const [, , peer, chromiumPath, url, profile] = process.argv;
const path = require('path');
const chromium = require(path.join(__dirname, '../support/headless-chromium.js'));

async function playOnce(browser) {
  const page = await browser.newPage();
  // Every play asks the cache again, as another viewer would.
  await page.setCacheEnabled(false);
  await page.goto(url, {waitUntil: 'load', timeout: 30000});
  const seen = await page.evaluate(async () => {
    const v = document.querySelector('video');
    const event = (name) => new Promise((resolve, reject) => {
      v.addEventListener(name, resolve, {once: true});
      v.addEventListener('error', () => reject(new Error(`video error ${v.error && v.error.code}`)), {once: true});
    });
    if (v.readyState < 1) await event('loadedmetadata');
    const seekable = v.seekable.length ? [v.seekable.start(0), v.seekable.end(0)] : [];
    const lit = async (t) => {
      const seeked = event('seeked');
      v.currentTime = t;
      await seeked;
      if (v.readyState < 2) await event('loadeddata');
      const c = document.createElement('canvas');
      c.width = v.videoWidth;
      c.height = v.videoHeight;
      const g = c.getContext('2d');
      g.drawImage(v, 0, 0);
      const d = g.getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 90) ++n;
      return {time: v.currentTime, lit: n, pixels: d.length / 4};
    };
    const middle = await lit(v.duration / 2);
    const early = await lit(1);
    return {src: v.currentSrc, duration: v.duration, seekable, width: v.videoWidth, height: v.videoHeight, middle, early};
  });
  await page.close();
  return seen;
}

async function main() {
  const browser = await chromium.launch(peer, chromiumPath, profile, ['--mute-audio']);
  try {
    const plays = [await playOnce(browser), await playOnce(browser)];
    console.log(JSON.stringify({plays}));
  } finally {
    await browser.close();
  }
}

chromium.runWithin(90, main);
