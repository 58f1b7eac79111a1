// Headless Chromium as every browser check here starts it: puppeteer-core (from the folder the
// test command installs it into) driving the system's chromium, with the flags that keep it off
// the network and a fresh profile; and the deadline a check's script keeps.
const FLAGS = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'];

function launch(peer, chromium, profile, extra = []) {
  const puppeteer = require(`${peer}/node_modules/puppeteer-core`);
  const args = [...FLAGS, ...extra, `--user-data-dir=${profile}`];
  // Chromium refuses to run as root inside its sandbox.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: chromium, ignoreDefaultArgs: true, args, pipe: true, timeout: 30000});
}

// Runs main; a failure, or no end within `seconds`, is one JSON line {error} and exit 1.
function runWithin(seconds, main) {
  const fail = (why) => {
    console.log(JSON.stringify({error: why}));
    process.exit(1);
  };
  const deadline = setTimeout(() => fail(`the browser did not finish within ${seconds} s`), seconds * 1000);
  main().then(() => clearTimeout(deadline), (e) => fail(String(e && e.message || e)));
}

module.exports = {launch, runWithin};
