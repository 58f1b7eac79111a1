// tus-js-client in the system's chromium, on a page of another origin than the tus server's:
// the page (served here, on its own port) uploads a generated file through CORS and prints one
// JSON line with the upload URL, or the error.
// argv: <puppeteer folder> <tus-js-client folder> <chromium> <endpoint> <fresh profile folder> <bytes> <page's port>
const http = require('http');
const fs = require('fs');
const path = require('path');
const [, , peer, tusPeer, chromiumPath, endpoint, profile, size, sitePort] = process.argv;
const chromium = require(path.join(__dirname, '../support/headless-chromium.js'));
const bundle = fs.readFileSync(path.resolve(tusPeer, 'node_modules/tus-js-client/dist/tus.min.js'));

const page = `<!DOCTYPE html><html><head><meta charset="utf-8"><script src="/tus.js"></script></head><body><script>
window.run = (endpoint, size) => new Promise((resolve) => {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; ++i) bytes[i] = (i * 7 + 3) & 255;
  const upload = new tus.Upload(new Blob([bytes]), {
    endpoint, retryDelays: [], chunkSize: Math.ceil(size / 3), metadata: {filename: 'page.bin'},
    onError: (e) => resolve({error: String(e && e.message || e)}),
    onSuccess: () => resolve({url: upload.url}),
  });
  upload.start();
});
</script></body></html>`;

async function main() {
  const site = http.createServer((req, res) => {
    if (req.url === '/tus.js') {
      res.writeHead(200, {'Content-Type': 'text/javascript'});
      res.end(bundle);
    } else {
      res.writeHead(200, {'Content-Type': 'text/html'});
      res.end(page);
    }
  });
  await new Promise((resolve) => site.listen(Number(sitePort), '127.0.0.1', resolve));
  const origin = `http://localhost:${site.address().port}`;
  const browser = await chromium.launch(peer, chromiumPath, profile);
  try {
    const tab = await browser.newPage();
    await tab.goto(origin + '/', {waitUntil: 'load', timeout: 30000});
    const seen = await tab.evaluate((e, n) => window.run(e, n), endpoint, Number(size));
    console.log(JSON.stringify({origin, ...seen}));
  } finally {
    await browser.close();
    site.close();
  }
}

chromium.runWithin(60, main);
