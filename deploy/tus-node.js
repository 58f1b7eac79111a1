// One tus service instance of the stack: @tus/server over @tus/s3-store, on 127.0.0.1, plus the
// share page /v/<id> made from the upload's metadata in the bucket. Any instance can serve any
// request of any upload: the upload's state lives in the bucket, never here.
// argv: <folder holding node_modules> <config.json>
// config: {port, name, s3: {endpoint, bucket, accessKeyId, secretAccessKey}, cacheURL, userName,
//          partSize}
const fs = require('fs');
const http = require('http');
const path = require('path');

const modules = path.resolve(process.argv[2], 'node_modules');
const {Server, EVENTS} = require(path.join(modules, '@tus/server'));
const {ERRORS} = require(path.join(modules, '@tus/utils'));
const {S3Store} = require(path.join(modules, '@tus/s3-store'));
const config = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));

const log = (...words) => process.stdout.write(`${new Date().toISOString()} ${config.name} ${words.join(' ')}\n`);

const store = new S3Store({
  partSize: config.partSize || 8 * 1024 * 1024,
  s3ClientConfig: {
    endpoint: config.s3.endpoint,
    region: 'us-east-1',
    forcePathStyle: true,
    bucket: config.s3.bucket,
    credentials: {accessKeyId: config.s3.accessKeyId, secretAccessKey: config.s3.secretAccessKey},
    // radosgw 16 takes no streamed checksum trailers (it answers 411): send checksums only where
    // S3 requires them.
    requestChecksumCalculation: 'WHEN_REQUIRED',
    responseChecksumValidation: 'WHEN_REQUIRED',
  },
});

const idPattern = /^[0-9a-f]{32}$/;

// The S3 store answers "no such upload" (404) to any failure to read an upload's info, an
// unreachable store included, and a client told 404 drops its upload and starts again. Only a
// store that says the info is not there is a 404; otherwise the store is unavailable (503), which
// clients retry, and the upload resumes once the store is back.
const {HeadObjectCommand} = require(path.join(modules, '@aws-sdk/client-s3'));
const storeGetUpload = store.getUpload.bind(store);
store.getUpload = async (id) => {
  try {
    return await storeGetUpload(id);
  } catch (e) {
    if (!e || e.status_code !== ERRORS.FILE_NOT_FOUND.status_code) throw e;
    try {
      await store.client.send(new HeadObjectCommand({Bucket: config.s3.bucket, Key: `${id}.info`}));
    } catch (why) {
      const status = why && why.$metadata && why.$metadata.httpStatusCode;
      if (status === 404 || (why && why.name === 'NotFound')) throw e;
      log('store-unavailable', id, (why && (why.name || why.code)) || '');
      throw {status_code: 503, body: 'the object store is unavailable\n'};
    }
    // The info is there: the read failed on the way, which a retry may not.
    throw {status_code: 503, body: 'the upload could not be read\n'};
  }
};

const tus = new Server({
  path: '/files',
  datastore: store,
  // The balancer passes the address the client called; Location and the page URL use it.
  respectForwardedHeaders: true,
  postReceiveInterval: 250,
  maxSize: config.maxSize || 0,
  async onUploadCreate(req, res, upload) {
    // The page's address, which the client shows and shares; the video's type for the cache.
    const {proto, host} = tus.handlers.POST.extractHostAndProto(req);
    res.setHeader('Hovrex-Page-URL', `${proto}://${host}/v/${upload.id}`);
    const metadata = {...upload.metadata};
    if (/^video\/[a-z0-9.+-]+$/.test(metadata.filetype || '')) metadata.contentType = metadata.filetype;
    return {res, metadata};
  },
  async onResponseError(req, res, err) {
    // A store failure says why in the log; the client sees the status only.
    log('store-error', req.method, req.url, (err && (err.name || err.code)) || '', (err && err.message) || '');
    // A full bucket is the client's final answer, not a retry: 413 rather than 500.
    if (err && (err.name === 'QuotaExceeded' || err.Code === 'QuotaExceeded'))
      return {status_code: 413, body: 'the share service is out of space\n'};
    return undefined;
  },
});
tus.on(EVENTS.POST_RECEIVE_V2, (req, upload) => log('progress', upload.id, upload.offset));
tus.on(EVENTS.POST_FINISH, (req, res, upload) => log('finished', upload.id, upload.size));

const escapeHtml = (s) => String(s).replace(/[&<>"']/g, (c) => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;'}[c]));

async function page(req, res, id) {
  let upload;
  try {
    upload = idPattern.test(id) ? await store.getUpload(id) : null;
  } catch (e) {
    upload = null;
  }
  if (!upload || upload.size === undefined || upload.offset !== upload.size) {
    res.writeHead(404, {'Content-Type': 'text/plain'});
    return res.end('no such clip\n');
  }
  const md = upload.metadata || {};
  const title = escapeHtml(md.title || 'Clip');
  const html = `<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>${title}</title></head>\n` +
               `<body style="background:#111;color:#eee;font-family:sans-serif">\n<h1>${title}</h1>\n` +
               `<p>by ${escapeHtml(config.userName || 'Demo Player')}</p>\n` +
               `<video controls preload="metadata" crossorigin="anonymous" src="${config.cacheURL}/videos/${id}" style="max-width:100%"></video>\n` +
               `</body></html>\n`;
  res.writeHead(200, {'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-cache'});
  res.end(html);
}

const server = http.createServer((req, res) => {
  res.on('finish', () => log(req.method, req.url, res.statusCode));
  const url = req.url.split('?')[0];
  if (req.method === 'GET' && url === '/health') {
    res.writeHead(200, {'Content-Type': 'text/plain'});
    return res.end(`${config.name}\n`);
  }
  if (req.method === 'GET' && url.startsWith('/v/')) return page(req, res, url.slice(3));
  if (url === '/files' || url.startsWith('/files/')) return tus.handle(req, res);
  res.writeHead(404, {'Content-Type': 'text/plain'});
  res.end('not found\n');
});
// Longer than the client's own 15 s of silence, so that the client, not this side, ends a stall.
server.requestTimeout = 0;
server.headersTimeout = 10000;
server.keepAliveTimeout = 30000;
server.listen({host: '127.0.0.1', port: config.port}, () => log('listening', config.port));
const stop = () => server.close(() => process.exit(0));
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
