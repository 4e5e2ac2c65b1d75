import { mount } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { nextTick } from 'vue';
import NoteEditor from '../../editor/NoteEditor.vue';
import NoteReadOnly from '../../entries/components/NoteReadOnly.vue';
import { staticDocumentView } from '../../editor/static-view';

const text = (value: string, marks?: unknown[]) => ({ type: 'text', text: value, ...(marks ? { marks } : {}) });
const paragraph = (...content: unknown[]) => ({ type: 'paragraph', attrs: { nodeId: 'n1' }, content });
const doc = (...content: unknown[]) => ({ type: 'doc', content });

const HOSTILE_TEXT = '<img src=x onerror="window.__hostile=1"><iframe srcdoc="<script>parent.x=1</script>"></iframe>';

const CASES: Array<[string, unknown]> = [
  [
    'marks, links and colours',
    doc(
      paragraph(
        text('bold', [{ type: 'bold' }]),
        text(' and '),
        text('a link', [{ type: 'link', attrs: { href: 'https://example.com/a?b=1' } }]),
        text(' and '),
        text('violet', [{ type: 'highlight', attrs: { color: 'text-kimberly' } }]),
        text(' and '),
        text('code', [{ type: 'code' }, { type: 'italic' }]),
      ),
    ),
  ],
  [
    'blocks',
    doc(
      { type: 'heading', attrs: { level: 2 }, content: [text('Title')] },
      {
        type: 'bulletList',
        attrs: { tight: true },
        content: [
          { type: 'listItem', content: [paragraph(text('one'))] },
          { type: 'listItem', content: [paragraph()] },
        ],
      },
      {
        type: 'orderedList',
        attrs: { start: 3 },
        content: [{ type: 'listItem', content: [paragraph(text('three'))] }],
      },
      { type: 'blockquote', content: [paragraph(text('quoted'))] },
      { type: 'horizontalRule' },
      paragraph(text('line'), { type: 'hardBreak' }),
      paragraph(),
      paragraph(text('  two  spaces  ')),
    ),
  ],
  ['Markdown text', '# Heading\n\n- one\n- two\n\nA <b>bold</b> word and [a link](https://example.com)'],
  ['an unknown node among known ones', doc(paragraph(text('before')), { type: 'iframe' }, paragraph(text('after')))],
  [
    'hostile links and markup in text',
    doc(
      paragraph(
        text('open me', [{ type: 'link', attrs: { href: 'javascript:window.__hostile=1', target: '_self' } }]),
        text(` ${HOSTILE_TEXT}`),
      ),
    ),
  ],
];

const mounted: Array<{ unmount: () => void }> = [];
afterEach(() => {
  mounted.splice(0).forEach((wrapper) => wrapper.unmount());
  document.body.innerHTML = '';
});

async function surfaces(value: unknown) {
  const editor = mount(NoteEditor, { props: { modelValue: value as never }, attachTo: document.body });
  const still = mount(NoteReadOnly, { props: { modelValue: value as never }, attachTo: document.body });
  mounted.push(editor, still);
  await nextTick();
  await nextTick();
  return {
    editor: editor.element.querySelector('.ProseMirror') as HTMLElement,
    still: still.element.querySelector('[data-testid="note-static"]') as HTMLElement | null,
  };
}

describe('read-only documents without an editor', () => {
  it.each(CASES)('draws %s as the read-only editor does', async (_name, value) => {
    const { editor, still } = await surfaces(value);
    expect(still).not.toBeNull();
    expect(still!.innerHTML).toBe(editor.innerHTML);
    expect(still!.textContent).not.toBe('');
    expect(still!.classList.contains('note-editor')).toBe(true);
  });

  it('keeps the markup of the blocks', async () => {
    const { still } = await surfaces(CASES[1]![1]);
    expect(still!.innerHTML).toContain('<ul class="list-disc pl-8 space-y-2" data-tight="true">');
    expect(still!.innerHTML).toContain('<p data-nodeid="n1"><br class="ProseMirror-trailingBreak"></p>');
    expect(still!.innerHTML).toContain('line<br><br class="ProseMirror-trailingBreak"></p>');
  });

  it('keeps hostile content inert', async () => {
    const { still } = await surfaces(CASES.at(-1)![1]);
    expect(still!.querySelectorAll('img, iframe, script, [onerror], [srcdoc]')).toHaveLength(0);
    expect([...still!.querySelectorAll('a')].map((link) => link.getAttribute('href'))).toEqual([]);
    expect(still!.textContent).toContain('open me');
    expect(still!.textContent).toContain('onerror=');
  });

  it('leaves pictures, videos and file lists to the editor', async () => {
    for (const node of [
      { type: 'image', attrs: { src: 'https://example.com/a.png' } },
      { type: 'video', attrs: { src: 'https://example.com/a.mp4' } },
    ]) {
      expect(staticDocumentView(doc(paragraph(text('with'), node)))).toBeNull();
    }
    expect(
      staticDocumentView(doc({ type: 'fileViewer', attrs: { documentUrls: ['https://example.com/a.pdf'] } })),
    ).toBeNull();
    const { editor, still } = await surfaces(
      doc(paragraph(text('a picture: '), { type: 'image', attrs: { src: 'https://example.com/a.png' } })),
    );
    expect(still).toBeNull();
    expect(editor.querySelector('img')?.getAttribute('src')).toBe('https://example.com/a.png');
  });

  it('follows its value', async () => {
    const wrapper = mount(NoteReadOnly, {
      props: { modelValue: doc(paragraph(text('first'))) as never },
      attachTo: document.body,
    });
    mounted.push(wrapper);
    await nextTick();
    await wrapper.setProps({ modelValue: doc(paragraph(text('second'))) as never });
    await nextTick();
    expect(wrapper.get('[data-testid="note-static"]').text()).toBe('second');
  });
});
