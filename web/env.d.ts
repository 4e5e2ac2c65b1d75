declare module '*.vue' {
  import type { DefineComponent } from 'vue';
  const component: DefineComponent<object, object, unknown>;
  export default component;
}

/** False in production builds, which then leave out the local-only tools. */
declare const __OSTRELLE_LOCAL_BUILD__: boolean;
