import { describe, expect, it } from 'vitest';
import { Op, type OpSink, type OpValue, RecordedPaint, type ReplayCanvas, Replayer } from '../src/paint/ops';
import { DirectPaint, type Paint2D, type PaintImage } from '../src/paint/paint2d';

// A 2D context that writes down every call and every property set, in order.
function fakeContext(log: string[]): CanvasRenderingContext2D {
  const target: Record<string, unknown> = {};
  return new Proxy(target, {
    get(_t, key) {
      if (key === 'createLinearGradient') {
        return (...args: number[]) => {
          log.push(`gradient ${args.join(',')}`);
          return { addColorStop: (o: number, c: string) => log.push(`stop ${o} ${c}`) };
        };
      }
      if (key === 'drawImage') {
        return (image: { name: string }, ...args: number[]) => log.push(`drawImage ${image.name} ${args.join(',')}`);
      }
      if (typeof key === 'string' && key in target) return target[key];
      return (...args: unknown[]) =>
        log.push(`${String(key)} ${args.map((a) => (typeof a === 'number' ? +a.toFixed(4) : a)).join(',')}`.trim());
    },
    set(t, key, value) {
      log.push(`${String(key)}=${typeof value === 'object' ? 'gradient' : value}`);
      t[key as string] = value;
      return true;
    },
    has: () => true,
  }) as unknown as CanvasRenderingContext2D;
}

class FakeCanvas implements ReplayCanvas {
  width = 0;
  height = 0;
  private ctx: CanvasRenderingContext2D | null = null;
  constructor(
    readonly name: string,
    private readonly log: string[],
  ) {}
  getContext(): CanvasRenderingContext2D {
    this.ctx ??= fakeContext(this.log);
    return this.ctx;
  }
}

class ListSink implements OpSink {
  readonly ops: OpValue[] = [];
  private current = -1;
  to(id: number): OpValue[] {
    if (id !== this.current) this.ops.push(Op.use, id);
    this.current = id;
    return this.ops;
  }
}

// Everything the page's canvases use, once.
function drawAll(ctx: Paint2D, sprite: PaintImage): void {
  ctx.setTransform(2, 0, 0, 2, 0, 0);
  ctx.clearRect(0, 0, 100, 50);
  ctx.save();
  ctx.beginPath();
  ctx.rect(1, 2, 3, 4);
  ctx.clip();
  const g = ctx.createLinearGradient(0, 0, 10, 0);
  g.addColorStop(0, 'rgba(255, 0, 0, 0.5)');
  g.addColorStop(1, 'rgb(0, 0, 255)');
  ctx.fillStyle = g;
  ctx.roundRect(5, 6, 7, 8, 2);
  ctx.fill();
  ctx.restore();
  ctx.fillStyle = '#ff5533';
  ctx.globalAlpha = 0.25;
  ctx.drawImage(sprite, 1, 2, 30, 40);
  ctx.globalAlpha = 1;
  ctx.font = 'bold 11px sans-serif';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.direction = 'ltr';
  ctx.letterSpacing = '1px';
  ctx.fillText('120.0', 50, 25);
  ctx.fillText('Closed Hat', 50, 25, 40);
  ctx.beginPath();
  ctx.arc(20, 20, 10, 0.5, 2, false);
  ctx.arc(20, 20, 6, 2, 0.5, true);
  ctx.closePath();
  ctx.fill();
  ctx.translate(20, 20);
  ctx.rotate(1.25);
  ctx.scale(1.5, 1.5);
  ctx.shadowColor = 'rgb(1, 2, 3)';
  ctx.shadowBlur = 8;
  ctx.fillRect(-1, -2, 2, 4);
}

describe('recorded drawing', () => {
  it('draws in the worker exactly what the page would draw on the canvas', () => {
    const direct: string[] = [];
    drawAll(new DirectPaint(fakeContext(direct)), { width: 30, height: 40, canvas: { name: 'sprite' } } as unknown as PaintImage);

    const replayed: string[] = [];
    const sink = new ListSink();
    sink.ops.push(Op.adopt, 1, new FakeCanvas('shown', replayed), Op.image, 2, 30, 40);
    drawAll(new RecordedPaint(sink, 1), { width: 30, height: 40, id: 2 } as PaintImage);
    const replayer = new Replayer((w, h) => Object.assign(new FakeCanvas('sprite', []), { width: w, height: h }));
    replayer.replay(sink.ops);

    expect(replayed).toEqual(direct);
    expect(direct.length).toBeGreaterThan(30);
  });

  it('keeps each canvas apart, drops what is let go and stops at what it does not hold', () => {
    const a: string[] = [];
    const b: string[] = [];
    const sink = new ListSink();
    const canvasA = new FakeCanvas('a', a);
    sink.ops.push(Op.adopt, 1, canvasA, Op.adopt, 2, new FakeCanvas('b', b));
    const pa = new RecordedPaint(sink, 1);
    const pb = new RecordedPaint(sink, 2);
    pa.fillRect(0, 0, 1, 1);
    pb.clearRect(0, 0, 2, 2);
    pa.fillStyle = 'red';
    sink.to(1).push(Op.size, 64, 32);
    const replayer = new Replayer(() => new FakeCanvas('image', []));
    replayer.replay(sink.ops);
    expect(a).toEqual(['fillRect 0,0,1,1', 'fillStyle=red']);
    expect(b).toEqual(['clearRect 0,0,2,2']);
    expect([canvasA.width, canvasA.height]).toEqual([64, 32]);
    expect(replayer.held).toBe(2);

    // A canvas let go is forgotten; drawing meant for it (or any unknown
    // operation) ends the list rather than landing on another canvas.
    replayer.replay([Op.drop, 2, Op.use, 2, Op.fillRect, 9, 9, 9, 9, Op.use, 1, Op.fillRect, 1, 1, 1, 1]);
    expect(replayer.held).toBe(1);
    expect(b).toEqual(['clearRect 0,0,2,2']);
    expect(a).toHaveLength(2);
    replayer.replay([Op.use, 1, 999, Op.fillRect, 1, 1, 1, 1]);
    expect(a).toHaveLength(2);
  });

  it('an image too small to hold anything is not drawn', () => {
    const log: string[] = [];
    const replayer = new Replayer(() => new FakeCanvas('empty', []));
    replayer.replay([
      Op.adopt,
      1,
      new FakeCanvas('shown', log),
      Op.adopt,
      3,
      new FakeCanvas('empty', []),
      Op.use,
      1,
      Op.drawImage,
      3,
      0,
      0,
      5,
      5,
      Op.drawImage,
      7,
      0,
      0,
      5,
      5,
    ]);
    expect(log).toEqual([]);
  });
});
