/** The page's version (web/package.json), put in by the bundler. */
declare const __TAVRO_VERSION__: string;
