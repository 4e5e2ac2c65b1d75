import { Editor, type JSONContent } from '@tiptap/core';
import { mount } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import NoteEditor from '../../editor/NoteEditor.vue';
import { editorContent, noteExtensions } from '../../editor/extensions';
import { downloadName, fileKind, fileName, isStorageUrl } from '../../editor/file-viewer';
import { resizedWidth } from '../../editor/media-view';
import {
  MAX_UPLOAD_BYTES,
  TOO_LARGE_MESSAGE,
  jpegName,
  postsPath,
  prepareFile,
  uploadMedia,
} from '../../editor/upload';
import { dailyUpdateTemplate, NOTE_TEMPLATES } from '../../editor/templates';

const editors: Editor[] = [];
afterEach(() => {
  editors.splice(0).forEach((editor) => editor.destroy());
  document.body.innerHTML = '';
});

function editorWith(content: unknown, editable = true) {
  const element = document.createElement('div');
  document.body.appendChild(element);
  const editor = new Editor({
    element,
    editable,
    content: editorContent(content),
    extensions: noteExtensions({ editable, placeholder: 'Write' }),
  });
  editors.push(editor);
  return editor;
}

const types = (editor: Editor) => (editor.getJSON().content ?? []).map((node) => node.type);

describe('note editor content', () => {
  it('reads Markdown text, with HTML allowed, and the JSON text of a document', () => {
    const list = editorWith('- item');
    expect(list.getJSON().content).toMatchObject([
      { type: 'bulletList', attrs: { tight: true }, content: [{ type: 'listItem' }] },
    ]);
    const doc = {
      type: 'doc',
      content: [{ type: 'heading', attrs: { level: 2 }, content: [{ type: 'text', text: 'Hi' }] }],
    };
    expect(types(editorWith(JSON.stringify(doc)))).toEqual(['heading']);
    expect(types(editorWith('{not json'))).toEqual(['paragraph']);
    expect(types(editorWith('<p>a</p><ul><li><p>b</p></li></ul><pre><code>c</code></pre>'))).toEqual([
      'paragraph',
      'bulletList',
      'paragraph',
    ]);
  });

  it('renders stored hostile content inert', () => {
    const doc = {
      type: 'doc',
      content: [
        {
          type: 'paragraph',
          content: [{ type: 'text', text: 'x', marks: [{ type: 'link', attrs: { href: 'javascript:alert(1)' } }] }],
        },
        {
          type: 'paragraph',
          content: [
            {
              type: 'image',
              attrs: {
                src: 'https://a.test/i.png',
                style: 'position:fixed;z-index:9;width:40px',
                wrapperStyle: 'position:fixed',
              },
            },
          ],
        },
      ],
    };
    const editor = editorWith(JSON.stringify(doc), false);
    const html = editor.getHTML();
    expect(html).not.toMatch(/javascript|position|z-index/);
    expect(editor.view.dom.querySelector('a')).toBeNull();
    const markdown = editorWith('[x](javascript:alert(1)) <img src=x onerror=alert(1)> <a href="tel:+1">t</a>', false);
    expect(markdown.getHTML()).not.toMatch(/href="javascript|onerror|<img/);
    expect(markdown.view.dom.querySelector('a')?.getAttribute('href')).toBe('tel:+1');
  });

  it("reads images from HTML with their wrapper's alignment and width", () => {
    const editor = editorWith(
      '<div style="display:flex;justify-content:flex-end"><img src="https://a.test/i.png" width="200"></div>',
    );
    const image = editor.getJSON().content![0]!.content![0]!;
    expect(image).toMatchObject({
      type: 'image',
      attrs: {
        alignment: 'right',
        wrapperStyle: 'display: flex; justify-content: flex-end;',
        style: 'width: 200px; height: auto; cursor: pointer;',
        marginTop: '12px',
        marginBottom: '6px',
        class: 'image-wrapper',
      },
    });
  });

  it('gives every paragraph, heading and list item its own id, also after a split', async () => {
    const editor = editorWith('# Title\n\ntext\n\n- one');
    await new Promise((resolve) => setTimeout(resolve, 0));
    editor.commands.setTextSelection(editor.state.doc.content.size - 3);
    editor.commands.splitListItem('listItem');
    editor.commands.setTextSelection(10);
    editor.commands.splitBlock();
    const ids: string[] = [];
    editor.state.doc.descendants((node) => {
      if (['paragraph', 'heading', 'listItem'].includes(node.type.name)) ids.push(node.attrs.nodeId);
    });
    expect(ids.length).toBeGreaterThan(4);
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids.every((id) => /^[0-9a-f-]{36}$/.test(id))).toBe(true);
  });

  it('shows the placeholder only while the document is one empty block', () => {
    const empty = editorWith('');
    expect(empty.view.dom.querySelectorAll('[data-placeholder="Write"]')).toHaveLength(1);
    const two = editorWith({ type: 'doc', content: [{ type: 'paragraph' }, { type: 'paragraph' }] });
    expect(two.view.dom.querySelectorAll('[data-placeholder]')).toHaveLength(0);
  });

  it('renders highlight colours as classes', () => {
    const editor = editorWith(
      {
        type: 'doc',
        content: [
          {
            type: 'paragraph',
            content: [
              { type: 'text', text: 'a', marks: [{ type: 'highlight', attrs: { color: 'text-kimberly' } }] },
              { type: 'text', text: 'b', marks: [{ type: 'highlight', attrs: { color: 'bg-gold' } }] },
            ],
          },
        ],
      },
      false,
    );
    const marks = [...editor.view.dom.querySelectorAll('mark')];
    expect(marks.map((mark) => [mark.getAttribute('data-color'), mark.className])).toEqual([
      ['text-kimberly', 'text-kimberly bg-transparent'],
      ['bg-gold', 'bg-gold'],
    ]);
  });

  it('loads every template and the daily-update template into the schema', () => {
    for (const template of NOTE_TEMPLATES) {
      const editor = editorWith(
        typeof template.content === 'string' ? template.content : JSON.stringify(template.content),
      );
      expect(editor.isEmpty, template.id).toBe(false);
    }
    expect(types(editorWith(dailyUpdateTemplate()))).toEqual(Array(5).fill(['paragraph', 'bulletList']).flat());
  });
});

describe('note editor component', () => {
  it('shows the rest of a stored document that holds nodes and marks it does not know', async () => {
    const stored = {
      type: 'doc',
      content: [
        { type: 'paragraph', content: [{ type: 'text', text: 'Before' }] },
        { type: 'iframe', attrs: { src: 'javascript:alert(1)' } },
        {
          type: 'paragraph',
          content: [{ type: 'text', text: 'styled', marks: [{ type: 'script' }, { type: 'bold' }] }],
        },
        { type: 'paragraph', content: [{ type: 'text', text: 'After' }] },
      ],
    };
    const wrapper = mount(NoteEditor, {
      props: { modelValue: JSON.stringify(stored), editable: false },
      attachTo: document.body,
    });
    await vi.waitFor(() => expect(wrapper.find('.note-editor').exists()).toBe(true));
    const text = wrapper.find('.note-editor').text();
    expect(text).toContain('Before');
    expect(text).toContain('After');
    expect(wrapper.find('.note-editor strong').text()).toBe('styled');
    expect(wrapper.find('.note-editor iframe').exists()).toBe(false);
    wrapper.unmount();
  });

  it('puts the cursor into the first list item after "Meeting minutes"', async () => {
    const wrapper = mount(NoteEditor, { props: { editable: true, modules: ['templates'] }, attachTo: document.body });
    await vi.waitFor(() => expect(wrapper.find('[data-testid="template-meeting"]').exists()).toBe(true));
    await wrapper.find('[data-testid="template-meeting"]').trigger('click');
    const editor = (wrapper.vm as unknown as { editor: Editor }).editor;
    expect(editor.state.selection.$from.node(-1).type.name).toBe('listItem');
    expect(wrapper.emitted('update:modelValue')).toBeTruthy();
    wrapper.unmount();
  });

  it('lets an editable editor select and resize images, and zooms them when read-only', async () => {
    const content = {
      type: 'doc',
      content: [{ type: 'paragraph', content: [{ type: 'image', attrs: { src: 'https://a.test/i.png' } }] }],
    };
    const editable = mount(NoteEditor, { props: { editable: true, modelValue: content }, attachTo: document.body });
    await vi.waitFor(() => expect(editable.find('.media-box img').exists()).toBe(true));
    await editable.find('.media-box img').trigger('click');
    await nextTick();
    expect(editable.find('.media-handle').attributes('style')).toContain('display: block');
    expect(document.querySelector('[data-testid="image-zoom-overlay"]')).toBeNull();
    editable.unmount();

    const readOnly = mount(NoteEditor, { props: { modelValue: content }, attachTo: document.body });
    await vi.waitFor(() => expect(readOnly.find('.media-box img').exists()).toBe(true));
    await readOnly.find('.media-box img').trigger('click');
    expect((document.querySelector('[data-testid="image-zoom-overlay"]') as HTMLElement).style.display).toBe('flex');
    readOnly.unmount();
  });
});

describe('media and files', () => {
  it('drags a video by touch with the one gallery icon, and by mouse only above its controls', async () => {
    const content = {
      type: 'doc',
      content: [{ type: 'paragraph', content: [{ type: 'video', attrs: { src: 'https://a.test/v.mp4' } }] }],
    };
    const wrapper = mount(NoteEditor, { props: { editable: true, modelValue: content }, attachTo: document.body });
    await vi.waitFor(() => expect(wrapper.find('.media-box video').exists()).toBe(true));
    const node = wrapper.find('.media-box video').element.closest('[draggable="true"]') as HTMLElement;
    const drag = (pointerType: string) => {
      const down = new Event('pointerdown', { bubbles: true });
      Object.defineProperty(down, 'pointerType', { value: pointerType });
      node.dispatchEvent(down);
      const transfer = { effectAllowed: '', files: [], clearData() {}, setData() {}, setDragImage: vi.fn() };
      const start = new Event('dragstart', { bubbles: true, cancelable: true });
      // Below the top 80 % of the (zero-sized) video: where a mouse meets the controls.
      Object.defineProperties(start, { dataTransfer: { value: transfer }, clientY: { value: 10 } });
      node.dispatchEvent(start);
      return { transfer, prevented: start.defaultPrevented };
    };
    const byTouch = drag('touch');
    expect(byTouch.prevented).toBe(false);
    expect(byTouch.transfer.setDragImage).toHaveBeenCalledTimes(1);
    const [icon, x, y] = byTouch.transfer.setDragImage.mock.calls[0] as [HTMLElement, number, number];
    expect([icon.style.width, icon.style.height, x, y]).toEqual(['25px', '25px', 12.5, 12.5]);
    expect(icon.style.backgroundImage).toContain('/GalleryIcon.svg');
    expect(icon.style.backgroundColor).toBe('rgb(172, 173, 191)');
    expect(drag('touch').transfer.setDragImage.mock.calls[0]?.[0]).toBe(icon);
    expect(document.querySelectorAll('[data-testid="gallery-drag-icon"]')).toHaveLength(1);
    const byMouse = drag('mouse');
    expect(byMouse.prevented).toBe(true);
    expect(byMouse.transfer.setDragImage).not.toHaveBeenCalled();
    wrapper.unmount();
  });

  it.each([
    [200, -30, 'right', 170],
    [200, -30, 'left', 230],
    [100, -500, 'right', 50],
    [60, 40, 'left', 50],
  ] as const)('a %i px image dragged by %i px on its %s handle is %i px wide', (start, delta, side, expected) => {
    expect(resizedWidth(start, delta, side)).toBe(expected);
  });

  it('refuses files over 100 MB before uploading, with the size toast', async () => {
    const warn = vi.fn();
    const big = { size: MAX_UPLOAD_BYTES + 1, type: 'video/mp4', name: 'big.mp4' } as File;
    await expect(uploadMedia(big, 'video', { organizationId: 'o', uid: 'u' }, { warn })).rejects.toThrow(
      TOO_LARGE_MESSAGE,
    );
    expect(warn).toHaveBeenCalledWith('File is too large and has been excluded. The maximum allowed limit is 100 MB.');
  });

  it('stores HEIC photos as JPEG under the posts path', async () => {
    const converted = await prepareFile(
      new File(['x'], 'PHOTO.HEIC', { type: 'image/heic' }),
      async () => new Blob(['jpeg'], { type: 'image/jpeg' }),
    );
    expect([converted.name, converted.type]).toEqual(['PHOTO.jpg', 'image/jpeg']);
    expect(jpegName('a.heic.png')).toBe('a.heic.png');
    expect(postsPath('org', 'uid', 'u-u-i-d', 'PHOTO.jpg')).toBe('organizations/org/posts/uid/u-u-i-d-PHOTO.jpg');
  });

  it('names listed files and their downloads', () => {
    const url =
      'http://localhost:9199/v0/b/bucket/o/organizations%2Fo%2Fposts%2Fu%2F0f8fad5b-d9cb-469f-a165-70867728950e-report.pdf?alt=media&token=t';
    expect(fileName(url)).toBe('report.pdf');
    expect(fileKind(url)).toEqual({ extension: 'PDF', color: '#ff69b4' });
    expect(fileKind('https://a.test/x.docx').color).toBe('#1e90ff');
    expect(fileKind('https://a.test/x.zip').color).toBe('#000000');
    expect(downloadName(url)).toBe('0f8fad5b-d9cb-469f-a165-70867728950e-report.pdf');
    expect(downloadName('https://a.test/plain')).toBe('download');
  });

  it('downloads only from the configured Storage origin', () => {
    const origin = 'http://localhost:9199';
    expect(isStorageUrl('http://localhost:9199/v0/b/x/o/f?alt=media', origin)).toBe(true);
    expect(isStorageUrl('http://localhost:9200/f', origin)).toBe(false);
    expect(isStorageUrl('https://evil.example/f.pdf', origin)).toBe(false);
    expect(isStorageUrl('javascript:alert(1)', origin)).toBe(false);
  });
});

describe('pasted markup', () => {
  it('goes through the sanitiser before the editor reads it', async () => {
    const wrapper = mount(NoteEditor, { props: { editable: true }, attachTo: document.body });
    const editor = (wrapper.vm as unknown as { editor: Editor }).editor;
    await vi.waitFor(() => expect(editor).toBeTruthy());
    const transform = editor.view.props.transformPastedHTML!;
    const html = transform(
      '<p style="position:fixed">x<a href="javascript:alert(1)">y</a><img src=x onerror=alert(1)></p>',
      editor.view,
    );
    expect(html).toBe('<p>x<a>y</a></p>');
    wrapper.unmount();
  });
});

describe('links and the Markdown image rule', () => {
  it("sets, refuses and removes links from the prompt's answer", async () => {
    const { applyLinkAnswer } = await import('../../editor/link');
    const editor = editorWith('hello world');
    editor.commands.setTextSelection({ from: 1, to: 6 });
    expect(applyLinkAnswer(editor, 'https://a.test/')).toBe(true);
    expect(editor.getJSON().content![0]!.content![0]!.marks).toEqual([
      { type: 'link', attrs: expect.objectContaining({ href: 'https://a.test/' }) },
    ]);
    editor.commands.setTextSelection(3);
    expect(applyLinkAnswer(editor, 'javascript:alert(1)')).toBe(false);
    expect(editor.getHTML()).toContain('href="https://a.test/"');
    expect(applyLinkAnswer(editor, null)).toBe(false);
    expect(applyLinkAnswer(editor, '')).toBe(true);
    expect(editor.getHTML()).not.toContain('<a');
  });

  it('turns typed Markdown image syntax into an image node', () => {
    const editor = editorWith('');
    editor.commands.focus();
    const text = '![cat](https://a.test/cat.png "t")';
    for (const character of text) {
      const { from, to } = editor.state.selection;
      const handled = editor.view.someProp('handleTextInput', (handler) =>
        handler(editor.view, from, to, character, () => editor.state.tr.insertText(character, from, to)),
      );
      if (!handled) editor.view.dispatch(editor.state.tr.insertText(character, from, to));
    }
    const image: JSONContent | undefined = editor
      .getJSON()
      .content![0]!.content!.find((node: JSONContent) => node.type === 'image');
    expect(image?.attrs).toMatchObject({ src: 'https://a.test/cat.png', alt: 'cat', title: 't' });
  });
});
