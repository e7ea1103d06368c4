// The page's modules read the start URL when they load; in Node there is
// none, so give them an empty one.
const g = globalThis as { window?: unknown };
g.window ??= { location: { search: '', host: '127.0.0.1' } };
