// The reference tus server from the npm registry, for the interoperability test: serves
// /files/ on 127.0.0.1 at a free port, storing in the folder given, and prints its port.
const path = require('path');
const modules = path.resolve(process.argv[2], 'node_modules');
const { Server } = require(path.join(modules, '@tus/server'));
const { FileStore } = require(path.join(modules, '@tus/file-store'));

const server = new Server({ path: '/files', datastore: new FileStore({ directory: process.argv[3] }) });
const http = server.listen({ host: '127.0.0.1', port: 0 }, () => {
  process.stdout.write(`port ${http.address().port}\n`);
});
process.on('SIGTERM', () => http.close(() => process.exit(0)));
