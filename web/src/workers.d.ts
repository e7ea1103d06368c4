/** A module bundled as a worker and inlined into the page (the bundler's `?worker&inline`). */
declare module '*?worker&inline' {
  const WorkerConstructor: new () => Worker;
  export default WorkerConstructor;
}
